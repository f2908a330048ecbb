// A converter written by hand for the seven node kinds that most boot entries
// are made of (PciRoot, Pci, Sata, NVMe, USB, HD, file path), in both
// directions, with nothing the library must do for every kind: no tables, no
// format engine, no pool. It is the limit the library's cost per path is set
// against. It takes exactly the library's own rendering of such paths; any
// other text or node is refused. hand_bench checks it byte for byte against
// the library on its corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// The path of the Length characters at Text into Out (Room bytes): its size,
// the end-of-path node included, or 0 when refused.
size_t HandTextToPath(const char16_t *Text, size_t Length, uint8_t *Out, size_t Room);

// The text of the path of Size bytes at Path into Out (Room characters, the
// NUL included): its length without the NUL, or SIZE_MAX when refused.
size_t HandPathToText(const uint8_t *Path, size_t Size, char16_t *Out, size_t Room);
