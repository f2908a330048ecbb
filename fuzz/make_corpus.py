#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ from the node texts below.

Usage: fuzz/make_corpus.py BUILD_DIR
BUILD_DIR is any build tree with bin/devpath and bin/asf-driver.efi. Seeds
that the fuzzers found (regression cases) live beside these under their own
names and are never overwritten.
"""
import os
import re
import struct
import subprocess
import sys

GUID = "12345678-9ABC-DEF0-1122-334455667788"
VT100 = "DFA66065-B419-11D3-9A2D-0090273FC14D"

# One or more texts per node name: every parser row, and the branches of the
# formatters behind them.
NODE_TEXTS = [
    "Path(1,1,0203)", "Path(0x7F,1,)", "HardwarePath(7,123)", "AcpiPath(9,ABCD)",
    "Msg(40,0102)", "MediaPath(20,)", "BbsPath(2,FF)",
    "Pci(0x1F,0x3)", "Pci()", "PcCard(5)", "MemoryMapped(11,0x1000,0x1FFF)",
    f"VenHw({GUID},ABCD)", f"VenHw({GUID})", "Ctrl(1000)", "BMC(1,1000)",
    "Acpi(PNP0A03,0)", "Acpi(PNP0A05,7)", "Acpi(ACPI0004,1)", "Acpi(0x41D0,0)",
    "PciRoot(0)", "PcieRoot(1)", "Floppy(0)", "Keyboard(0)", "Serial(1)", "ParallelPort(0)",
    "AcpiEx(PNP0A03,PNP0A08,1,A,B,C)", "AcpiEx(PNP0A03,0,0,,,)",
    "AcpiEx(ABC0001,0,0x10,HIDSTR,,UIDSTR)", "AcpiExp(PNP0A03,0,XYZ)",
    "AcpiExp(PNP0A08,PNP0A03,ABC)", "AcpiAdr(1,2,3)", "AcpiAdr(0x80010100)", "AcpiAdr(1,,3)",
    "Ata(Primary,Master,0)", "Ata(Secondary,Slave,5)", "Ata(0,1,2)", "Scsi(1,2)",
    "Fibre(0x1122334455667788,0x10)", "FibreEx(0x0102030405060708,0x1112131415161718)",
    "I1394(0x0001020304050607)", "USB(1,2)", "I2O(0x20)",
    f"Infiniband(1,{GUID},0x100,0x200,0x300)", f"VenMsg({GUID},0102)", f"VenMsg({VT100})",
    "VenPcAnsi()", "VenVt100()", "VenVt100Plus()", "VenUtf8()",
    "UartFlowCtrl(Hardware)", "UartFlowCtrl(XonXoff)", "UartFlowCtrl(None)",
    "SAS(0x1122334455667788,0x10,0x1,SATA,External,Expanded,2,0x0)",
    "SAS(0x1122334455667788,0x0,0x0,NoTopology,0,0,0,0x0)",
    "SAS(0x1122334455667788,0x10,0x1,SAS,Internal,Direct,0,0x0)",
    "SAS(0x12,0,0,7,External,Expanded,5,0)",
    "SasEx(0x1122334455667788,0x0102030405060708,0x5,SAS,Internal,Direct,1)",
    "SasEx(0x1122334455667788,0x0,0x0,SATA,External,Expanded,3)",
    "NVMe(0x1,01-02-03-04-05-06-07-08)", "NVMe(1,AB)", "UFS(1,2)", "SD(3)", "eMMC(4)",
    "DebugPort()", "MAC(001122334455,0x1)", "MAC(001122334455,6)",
    "Sata(1,2,3)", "Sata(0,0xFFFF,0)", "Sata(0,,0)",
    "IPv4(192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254,255.255.255.0)",
    "IPv4(10.0.0.1,UDP,DHCP,10.0.0.2)", "IPv4(10.0.0.1)", "IPv4(1.2.3.4/24)",
    "IPv6(2001:db8::1,UDP,StatelessAutoConfigure,fe80::1,64,2001:db8::ff)",
    "IPv6(::1,TCP,Static,::2,0,::)", "IPv6(2001:db8:1:2:3:4:5:6)", "IPv6(1:2:3:4:5:6:7:8:9)",
    "Uart(115200,8,N,1)", "Uart(9600,7,E,1.5)", "Uart(0,0,O,2)", "Uart(,,M,)",
    "Uart(DEFAULT,DEFAULT,D,D)",
    "UsbClass(0x1234,0x5678,0x3,0x1,0x2)", "UsbClass()", "UsbAudio(0x1,0x2,0x3,0x4)",
    "UsbCDCControl(0x1,0x2,0x3,0x4)", "UsbHID(0x1,0x2,0x3,0x4)", "UsbImage(0x1,0x2,0x3,0x4)",
    "UsbPrinter(0x1,0x2,0x3,0x4)", "UsbMassStorage(0x1,0x2,0x6,0x50)",
    "UsbHub(0x1,0x2,0x3,0x4)", "UsbCDCData(0x1,0x2,0x3,0x4)", "UsbSmartCard(0x1,0x2,0x3,0x4)",
    "UsbVideo(0x1,0x2,0x3,0x4)", "UsbDiagnostic(0x1,0x2,0x3,0x4)",
    "UsbWireless(0x1,0x2,0x3,0x4)", "UsbDeviceFirmwareUpdate(0x1,0x2,0x3)",
    "UsbIrdaBridge(0x1,0x2,0x3)", "UsbTestAndMeasurement(0x1,0x2,0x3)",
    "UsbWwid(0x1234,0x5678,1,SERIAL01)", 'UsbWwid(1,2,3,"AB")', "Unit(3)",
    "iSCSI(iqn.2001-04.com.example:target,1,0x0102030405060708,CRC32C,None,CHAP_BI,TCP)",
    "iSCSI(t,0,0x0,None,CRC32C,None,UDP)", "Vlan(100)",
    "Dns(192.168.0.1,192.168.0.2)", "Dns(2001:db8::1)", "Dns(1.2.3.4,fe80::1)",
    "Uri(http://example.com/boot.efi)", "Uri()", "Bluetooth(001122334455)",
    "Wi-Fi(MySSID)", "Wi-Fi(0123456789012345678901234567890123456789)",
    "BluetoothLE(001122334455,0)", "BluetoothLE(AABBCCDDEEFF,1)",
    f"HD(1,GPT,{GUID},0x800,0x100000)", "HD(2,MBR,0x12345678,0x3F,0x1000)", "HD(0,0,0,0,0)",
    "CDROM(0,0x10,0x20)", f"VenMedia({GUID},FF)", f"Media({GUID})", f"Fv({GUID})",
    f"FvFile({GUID})", "Offset(0x1000,0x2000)", f"RamDisk(0x1000,0x2000,1,{GUID})",
    "VirtualDisk(0x1000,0x1FFF,0)", "VirtualCD(0x1000,0x1FFF,0)",
    "PersistentVirtualDisk(0x1000,0x1FFF,0)", "PersistentVirtualCD(0x1000,0x1FFF,0)",
    "BBS(Floppy,DISK0,0x10)", "BBS(0x80,Name,0)", "BBS(Harddrive,,0)", "BBS(HD,Boot,0)",
]

# Whole paths: several nodes, instances, file path nodes.
PATH_TEXTS = [
    "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)",
    f"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,{GUID},0x800,0x100000)"
    "/\\EFI\\BOOT\\BOOTX64.EFI",
    "PciRoot(0x0)/Pci(0x1F,0x2),PciRoot(0x1)",
    "PciRoot(0x0)/Pci(0x2,0x0)/MAC(001122334455,0x1)/IPv4(0.0.0.0)/Uri(http://a/b)",
    "Acpi(PNP0501,0)/Uart(115200,8,N,1)/VenVt100()",
    "PciRoot(0)/Pci(1,0)/NVMe(0x1,01-02-03-04-05-06-07-08)/HD(1,MBR,0xA1B2C3,0x800,0x100000)",
    "\\EFI\\BOOT\\BOOTX64.EFI",
    "",
]

# Format texts for the format engine, with arguments.
FORMATS = [
    ("Pci(0x%x,0x%x)", [0x1F, 3]), ("%5d|%-5d|%05d|%+d|% d", [42, 42, (-42) & (2**64 - 1), 7, 7]),
    ("%,d %,d %,x", [1234567, (-1234) & (2**64 - 1), 1234]),
    ("%x %lx %X %08X %u", [2**64 - 1, 2**64 - 1, 255, 255, 2**64 - 1]),
    ("%.0d%.3d%d", [0, 5, 0]), ("%.5a|%.5a|%8a", ["abcdefg", "ab", "ab"]),
    ("%c|%s|%g|%t", [0, 0, 0, 0]), ("%r %r %r", [0, 2**63 | 14, 6]),
    ("a\nb\n\rc\rd%", []), ("%*d|%-*.*s", [6, 12, 8, 3, "text"]), ("%p %lp", [0x1234, 0]),
    ("%g %t", ["GUIDGUIDGUIDGUID", "TIMETIMETIMETIME"]), ("%2x %ld %lu", [0x12345, 2**63, 2**63]),
    ("%S and %s", ["wide", "also"]), ("%%%q%", []), ("%,*d", [20, 2**63 - 1]),
]


def utf16(text):
    return text.encode("utf-16-le")


def name_of(text, limit=40):
    name = re.sub(r"[^A-Za-z0-9]+", "_", text).strip("_")[:limit]
    return name or "empty"


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "wb") as out:
        out.write(data)


def devpath(tool, *arguments):
    done = subprocess.run([tool, *arguments], capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"devpath {' '.join(arguments)}: {done.stderr.strip()}")
    return bytes.fromhex(done.stdout.strip())


def row_names(source):
    with open(source, encoding="utf-8") as table:
        return re.findall(r'\{u"([^"]+)", TextToNode', table.read())


def format_seed(text, arguments, utf16_output, utf16_format, size):
    # Pointer arguments point into the text pool after the format, which
    # holds every string argument, so the fuzzer finds them there.
    slots = []
    format_bytes = utf16(text) + b"\0\0" if utf16_format else text.encode() + b"\0"
    strings = b""
    for argument in arguments:
        if isinstance(argument, str):
            offset = len(format_bytes) + len(strings)
            raw = argument.encode("utf-16-le") + b"\0\0" if "%S" in text or "%s" in text \
                else argument.encode() + b"\0"
            strings += raw
            slots.append((offset << 8) | 2)
        else:
            slots.append(argument)
    pool = format_bytes + strings
    # The fuzzer reads a slot's object from (slot >> 8) % len(pool).
    head = bytes([(1 if utf16_output else 0) | (2 if utf16_format else 0), len(slots)])
    head += struct.pack("<H", size)
    return head + b"".join(struct.pack("<Q", slot) for slot in slots) + pool


def minimal_pe():
    """A small PE32+ EFI driver: headers, one code section with the entry
    point, a base relocation block and an export directory."""
    file_align = 0x200
    text_rva, reloc_rva, edata_rva = 0x1000, 0x2000, 0x3000
    image_size = 0x4000
    code = b"\x31\xc0\xc3" + b"\0" * 5 + struct.pack("<Q", 0x140001000)
    reloc = struct.pack("<IIHH", text_rva, 12, (10 << 12) | 8, 0)
    name = b"AsfDriverEntry\0"
    edata = struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, edata_rva + 40 + 12, 1, 1, 1,
                        edata_rva + 40, edata_rva + 44, edata_rva + 48)
    edata += struct.pack("<I", text_rva) + struct.pack("<I", edata_rva + 40 + 12 + 8)
    edata += struct.pack("<H", 0) + b"\0\0" + b"min.efi\0" + name
    sections = [(b".text", text_rva, code, 0x60000020), (b".reloc", reloc_rva, reloc, 0x42000040),
                (b".edata", edata_rva, edata, 0x40000040)]
    pe_offset = 0x40
    optional_size = 112 + 16 * 8
    headers_size = file_align
    dos = b"MZ" + b"\0" * 0x3A + struct.pack("<I", pe_offset)
    coff = b"PE\0\0" + struct.pack("<HHIIIHH", 0x8664, len(sections), 0, 0, 0, optional_size, 0x22)
    directories = [(0, 0)] * 16
    directories[0] = (edata_rva, len(edata))
    directories[5] = (reloc_rva, len(reloc))
    optional = struct.pack("<HBBIIIIIQIIHHHHHHIIIIHHQQQQII", 0x20B, 14, 0, file_align, 0x400, 0,
                           text_rva, text_rva, 0x140000000, 0x1000, file_align, 0, 0, 0, 0, 0, 0,
                           0, image_size, headers_size, 0, 11, 0x160, 0, 0, 0, 0, 0, 16)
    optional += b"".join(struct.pack("<II", rva, size) for rva, size in directories)
    table = b""
    raw = b""
    offset = headers_size
    for name_bytes, rva, data, flags in sections:
        padded = data + b"\0" * (-len(data) % file_align)
        table += struct.pack("<8sIIIIIIHHI", name_bytes, len(data), rva, len(padded), offset, 0, 0,
                             0, 0, flags)
        raw += padded
        offset += len(padded)
    headers = dos + coff + optional + table
    return headers + b"\0" * (headers_size - len(headers)) + raw


def driver_seed(switches, revision, setup_size, alert, fail_number=0, fail_from=0):
    head = bytes([switches]) + struct.pack("<I", revision) + bytes([fail_number, fail_from])
    head += struct.pack("<H", setup_size) + b"KESTOASF" + struct.pack("<II", 1, 0x4F54534B)
    head += bytes([0]) + b"KESTO "
    setup = bytearray(max(setup_size, 1))
    if setup_size > 34:
        setup[34] = alert
    return head + bytes(setup)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    build = sys.argv[1]
    tool = os.path.join(build, "bin", "devpath")
    here = os.path.dirname(os.path.abspath(__file__))
    corpus = os.path.join(here, "corpus")
    rows = row_names(os.path.join(here, "..", "devpath", "from_text", "text_to_node_table.cpp"))

    for index, text in enumerate(NODE_TEXTS + PATH_TEXTS):
        name = f"seed_{index:03d}_{name_of(text)}"
        write(os.path.join(corpus, "render"), name, devpath(tool, "from-text", "--", text))
        write(os.path.join(corpus, "round_trip"), name, utf16(text))
        write(os.path.join(corpus, "strict"), name, utf16(text))
        match = re.fullmatch(r"([A-Za-z0-9-]+)\((.*)\)", text)
        if match and match.group(1) in rows:
            row = rows.index(match.group(1))
            write(os.path.join(corpus, "parse"), name, bytes([row]) + utf16(match.group(2)))
        else:
            write(os.path.join(corpus, "parse"), name, bytes([0]) + utf16(text))
    # Nodes no parser builds, and malformed ones.
    raw_paths = {
        "file_path": bytes([4, 4, 8, 0, 0x41, 0, 0, 0]) + bytes([0x7F, 0xFF, 4, 0]),
        "end_instance": bytes([0x7F, 1, 4, 0, 0x7F, 0xFF, 4, 0]),
        "short_pci": bytes([1, 1, 5, 0, 3, 0x7F, 0xFF, 4, 0]),
        "unterminated_acpi_ex": bytes([2, 2, 20, 0]) + b"\xd0\x41\x03\x0a" * 3 + b"ABCD"
        + bytes([0x7F, 0xFF, 4, 0]),
        "length_past_end": bytes([1, 1, 40, 0, 0, 0]),
        "unknown_type": bytes([0x20, 1, 5, 0, 0x42, 0x7F, 0xFF, 4, 0]),
    }
    for name, data in raw_paths.items():
        write(os.path.join(corpus, "render"), f"raw_{name}", data)

    for index, (text, arguments) in enumerate(FORMATS):
        for mode in range(4):
            seed = format_seed(text, arguments, mode & 1, mode & 2, 8 + 8 * index)
            write(os.path.join(corpus, "format"), f"seed_{index:02d}_{mode}_{name_of(text, 24)}",
                  seed)

    image = os.path.join(build, "bin", "asf-driver.efi")
    with open(image, "rb") as driver:
        write(os.path.join(corpus, "pe_loader"), "asf_driver_efi", driver.read())
    write(os.path.join(corpus, "pe_loader"), "minimal_pe", minimal_pe())

    everything = 1 | 2 | 4 | 8 | 0x10
    driver_seeds = {
        "alert": driver_seed(everything, 0x00020046, 56, 1),
        "no_alert": driver_seed(everything, 0x00020046, 56, 0),
        "short_variable": driver_seed(everything, 0x00020000, 20, 1),
        "long_variable": driver_seed(everything, 0x00020046, 57, 1),
        "old_firmware": driver_seed(everything, 0x0001FFFF, 56, 1),
        "no_acpi": driver_seed(everything & ~4, 0x00020046, 56, 1),
        "no_pcd": driver_seed(everything & ~8, 0x00020046, 56, 1),
        "allocation_fails": driver_seed(everything, 0x00020046, 56, 1, 1),
        "event_fails": driver_seed(everything | 0x40, 0x00020046, 56, 1),
        "install_fails": driver_seed(everything | 0x80, 0x00020046, 56, 1),
        "two_signals": driver_seed(everything | 0x20, 0x00020046, 35, 1),
    }
    for name, data in driver_seeds.items():
        write(os.path.join(corpus, "driver"), name, data)


if __name__ == "__main__":
    main()
