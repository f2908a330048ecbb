// The starting folder of the boot-change tests, as efivarfs files in hex
// (attributes first): options "S" and "L" with an empty path list but the
// end node; BootOrder 0001,0000 with attributes of its own (0x17) that a
// change must keep; BootCurrent 0001.
#pragma once

namespace boot_fixtures {

inline constexpr char kBoot0000[] =
    "07000000"
    "01000000"
    "0400"
    "53000000"
    "7FFF0400";
inline constexpr char kBoot0001[] =
    "07000000"
    "01000000"
    "0400"
    "4C000000"
    "7FFF0400";
inline constexpr char kOrder[] =
    "17000000"
    "01000000";
inline constexpr char kCurrent[] =
    "06000000"
    "0100";

}  // namespace boot_fixtures
