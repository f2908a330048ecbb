#!/usr/bin/env python3
"""Writes a corpus of device path texts, one a line, of the shapes firmware
boot entries and consoles hold: disks behind SATA, NVMe, USB and SCSI with GPT
or MBR partitions and a file, network boot over MAC/IPv4/IPv6 with DHCP, DNS
and a URI, iSCSI, VLAN, UART consoles, two-instance paths, vendor hardware
with data, firmware-volume files and CD-ROM images. The same seed gives the
same corpus.

Usage: make_path_corpus.py [LINES] [SEED]   (defaults 100000 and 17)
"""
import random
import sys

LINES = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
R = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 17)


def guid():
    b = R.getrandbits(128).to_bytes(16, "big").hex().upper()
    return f"{b[0:8]}-{b[8:12]}-{b[12:16]}-{b[16:20]}-{b[20:32]}"


def pci():
    return f"Pci(0x{R.randrange(32):X},0x{R.randrange(8):X})"


def root():
    return f"PciRoot(0x{R.randrange(4):X})"


def ipv4():
    return f"{R.choice([10, 172, 192])}.{R.randrange(256)}.{R.randrange(256)}.{R.randrange(1, 255)}"


def ipv6():
    groups = [0x2001, 0xDB8] + [R.randrange(0x10000) for _ in range(6)]
    return ":".join(f"{g:04X}" for g in groups)


def mac():
    return "".join(f"{R.randrange(256):02X}" for _ in range(6))


def partition():
    start = R.randrange(1, 1 << 20) * 0x800
    size = R.randrange(1, 1 << 16) * 0x800
    number = R.randrange(1, 9)
    if R.random() < 0.7:
        return f"HD({number},GPT,{guid()},0x{start:X},0x{size:X})"
    return f"HD({number},MBR,0x{R.getrandbits(32):08X},0x{start:X},0x{size:X})"


FILES = [
    "\\EFI\\BOOT\\BOOTX64.EFI",
    "\\EFI\\debian\\shimx64.efi",
    "\\EFI\\debian\\grubx64.efi",
    "\\EFI\\Microsoft\\Boot\\bootmgfw.efi",
    "\\EFI\\ubuntu\\shimx64.efi",
    "\\EFI\\Linux\\linux-6.1.0-13-amd64.efi",
]


def disk_tail():
    tail = "/" + partition()
    if R.random() < 0.8:
        tail += "/" + R.choice(FILES)
    return tail


def sata():
    return f"{root()}/{pci()}/Sata(0x{R.randrange(6):X},0xFFFF,0x0){disk_tail()}"


def nvme():
    eui = "-".join(f"{R.randrange(256):02X}" for _ in range(8))
    return f"{root()}/{pci()}/{pci()}/NVMe(0x{R.randrange(1, 4):X},{eui}){disk_tail()}"


def usb():
    return (f"{root()}/{pci()}/USB(0x{R.randrange(16):X},0x0)/USB(0x{R.randrange(8):X},0x0)"
            f"{disk_tail()}")


def scsi():
    return (f"{root()}/{pci()}/{pci()}/Scsi(0x{R.randrange(16):X},0x{R.randrange(8):X})"
            f"{disk_tail()}")


def cdrom():
    return (f"{root()}/{pci()}/Sata(0x{R.randrange(6):X},0xFFFF,0x0)/"
            f"CDROM(0x{R.randrange(4):X},0x{R.randrange(1, 4096):X},0x{R.randrange(1, 1 << 20):X})"
            f"/\\EFI\\BOOT\\BOOTX64.EFI")


def nic():
    return f"{root()}/{pci()}/{pci()}/MAC({mac()},0x1)"


def ipv4_boot():
    if R.random() < 0.5:
        node = f"IPv4(0.0.0.0,TCP,DHCP,{ipv4()},0.0.0.0,0.0.0.0)"
    else:
        node = f"IPv4({ipv4()},TCP,Static,{ipv4()},{ipv4()},255.255.255.0)"
    path = f"{nic()}/{node}"
    if R.random() < 0.5:
        path += f"/Dns({ipv4()},{ipv4()})"
    if R.random() < 0.6:
        path += f"/Uri(http://{ipv4()}/boot/efi/bootx64.efi)"
    return path


def ipv6_boot():
    origin = R.choice(["StatefulAutoConfigure", "StatelessAutoConfigure", "Static"])
    node = f"IPv6({ipv6()},TCP,{origin},{ipv6()},0x40,{ipv6()})"
    path = f"{nic()}/{node}"
    if R.random() < 0.5:
        path += f"/Dns({ipv6()})"
    if R.random() < 0.6:
        path += f"/Uri(https://boot.example.com/efi/{R.randrange(1000)}/bootx64.efi)"
    return path


def iscsi():
    target = f"iqn.2001-04.com.example:storage.disk{R.randrange(100)}"
    return (f"{nic()}/IPv4({ipv4()},TCP,Static,{ipv4()},{ipv4()},255.255.255.0)/"
            f"iSCSI({target},0x{R.randrange(1, 4):X},0x0000000000000000,None,None,None,TCP)")


def vlan():
    return f"{nic()}/Vlan({R.randrange(1, 4095)})/IPv4(0.0.0.0,TCP,DHCP,{ipv4()},0.0.0.0,0.0.0.0)"


def uart():
    terminal = R.choice(["VenPcAnsi()", "VenVt100()", "VenVt100Plus()", "VenUtf8()"])
    baud = R.choice([9600, 38400, 57600, 115200])
    return f"{root()}/Pci(0x1F,0x0)/Serial(0x{R.randrange(4):X})/Uart({baud},8,N,1)/{terminal}"


def two_instance():
    return (f"{root()}/{pci()}/AcpiAdr(0x{R.getrandbits(31):X}),"
            f"{root()}/Pci(0x1F,0x0)/Keyboard(0x0)")


def venhw():
    data = "".join(f"{R.randrange(256):02X}" for _ in range(R.randrange(1, 33)))
    return f"VenHw({guid()},{data})"


def firmware_file():
    return f"Fv({guid()})/FvFile({guid()})"


SHAPES = [sata, nvme, usb, scsi, cdrom, ipv4_boot, ipv6_boot, iscsi, vlan, uart, two_instance,
          venhw, firmware_file]

out = sys.stdout
for _ in range(LINES):
    out.write(R.choice(SHAPES)() + "\n")
