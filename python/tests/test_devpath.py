"""kesto.devpath against the C interface it wraps.

The same random inputs go through Python and through capi_driver (a C program
over libkesto-devpath, named by KESTO_CAPI_DRIVER); every result, refusal and
offset must agree. Then the refusals by table, eight threads at once, and how
the library is found.
"""

from __future__ import annotations

import os
import random
import subprocess
import sys
import threading
from typing import List, Optional, Tuple

import pytest

from kesto import devpath

Result = Tuple[int, Optional[int], Optional[bytes]]  # status, offset, output

NAMES = ["Pci", "PciRoot", "PcieRoot", "Acpi", "AcpiEx", "AcpiAdr", "HD", "CDROM", "MAC",
         "IPv4", "IPv6", "Uri", "Sata", "Scsi", "USB", "UsbClass", "NVMe", "VenHw", "VenMsg",
         "VenMedia", "Fv", "FvFile", "Dns", "Ctrl", "Ata", "Uart", "Wi-Fi", "BluetoothLE",
         "Path", "Msg", "HW", "pci", "Bogus"]
PIECES = ["0", "1", "0x1F", "0xFFFF", "0x100000000", "-1", "GPT", "MBR", "TCP", "DHCP",
          "192.168.0.1", "::1", "http://192.0.2.1/boot.efi", "A1B2C3D4-E5F6-4789-ABCD-EF0123456789",
          "525400123456", "not-a-guid", "", " ", "\\EFI\\BOOT\\BOOTX64.EFI", "é", "\u202e",
          "\x07", "\ud800", "\U0001F600", "(", ")", ","]
NODE_TYPES = [1, 2, 3, 4, 5, 0x7F, 0x00, 0x20]


def random_node(rng: random.Random) -> bytes:
    kind = rng.choice(NODE_TYPES)
    subtype = rng.randrange(0, 32) if rng.random() < 0.9 else rng.randrange(256)
    body = bytes(rng.randrange(256) for _ in range(rng.choice([0, 1, 2, 4, 8, 12, 16, 20, 40])))
    length = 4 + len(body)
    roll = rng.random()
    if roll < 0.08:
        length = rng.randrange(0, 4)
    elif roll < 0.16:
        length += rng.randrange(1, 9)
    return bytes([kind, subtype, length & 0xFF, length >> 8]) + body


def random_path(rng: random.Random) -> bytes:
    nodes = b"".join(random_node(rng) for _ in range(rng.randrange(0, 5)))
    roll = rng.random()
    if roll < 0.7:
        nodes += bytes.fromhex("7FFF0400")
    elif roll < 0.8:
        nodes += bytes.fromhex("7F010400") + random_node(rng) + bytes.fromhex("7FFF0400")
    if rng.random() < 0.1:
        nodes = nodes[:rng.randrange(len(nodes) + 1)]
    return nodes


def random_text(rng: random.Random) -> str:
    parts = []
    for _ in range(rng.randrange(1, 4)):
        if rng.random() < 0.15:
            parts.append("".join(rng.choice(PIECES) for _ in range(rng.randrange(1, 3))))
            continue
        parameters = ",".join(rng.choice(PIECES) for _ in range(rng.randrange(0, 6)))
        closing = ")" if rng.random() < 0.9 else ""
        parts.append(f"{rng.choice(NAMES)}({parameters}{closing}")
    return rng.choice(["/", ","]).join(parts)


def random_cases(count: int) -> List[tuple]:
    rng = random.Random(20250102)
    cases: List[tuple] = []
    for _ in range(count):
        if rng.random() < 0.5:
            node = rng.random() < 0.3
            data = random_node(rng) if node else random_path(rng)
            cases.append(("T", rng.randrange(4), node, data))
        else:
            cases.append(("F", 0, rng.random() < 0.3, random_text(rng)))
    return cases


def through_python(case: tuple) -> Result:
    kind, flags, node, data = case
    try:
        if kind == "T":
            text = devpath.to_text(data, display_only=bool(flags & 1), shortcuts=bool(flags & 2),
                                   node=node)
            return 0, None, text.encode("utf-8")
        return 0, None, devpath.from_text(data, node=node)
    except devpath.Error as error:
        return int(error.status), error.offset, None


def through_c(cases: List[tuple]) -> List[Result]:
    lines = []
    for kind, flags, node, data in cases:
        if kind == "T":
            lines.append(f"T {flags} {int(node)} {data.hex()}")
        else:
            lines.append(f"F {int(node)} {data.encode('utf-8', 'surrogatepass').hex()}")
    # The driver carries its own sanitizer runtime, when it has one.
    environment = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    run = subprocess.run([os.environ["KESTO_CAPI_DRIVER"]], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, env=environment, check=True)
    results: List[Result] = []
    for line in run.stdout.splitlines():
        status, offset, output = line.split(" ")
        results.append((int(status), None if offset == "-1" else int(offset),
                        None if output == "-" else bytes.fromhex(output)))
    assert len(results) == len(cases), run.stderr
    return results


CASES = random_cases(4000)


@pytest.fixture(scope="module")
def c_results() -> List[Result]:
    return through_c(CASES)


def test_random_inputs_give_the_c_results(c_results: List[Result]) -> None:
    differences = [(case, through_python(case), expected)
                   for case, expected in zip(CASES, c_results)
                   if through_python(case) != expected]
    assert not differences[:10]
    # Both kinds of result, in both directions, were compared.
    for kind in "TF":
        statuses = {result[0] for case, result in zip(CASES, c_results) if case[0] == kind}
        assert 0 in statuses and len(statuses) > 1, (kind, statuses)


def test_built_paths_render_as_in_c(c_results: List[Result]) -> None:
    built = [("T", flags, case[2], result[2])
             for flags, (case, result) in enumerate(zip(CASES, c_results))
             if case[0] == "F" and result[0] == 0]
    built = [(kind, flags % 4, node, data) for kind, flags, node, data in built]
    assert [through_python(case) for case in built] == through_c(built)


@pytest.mark.parametrize("data, node, offset", [
    (b"", False, 0),                                     # no room for a header
    (bytes.fromhex("01010300"), False, 0),               # Length below 4
    (bytes.fromhex("01010600031F"), False, 6),           # no end node
    (bytes.fromhex("0101060003"), False, 0),             # Length past the end
    (bytes.fromhex("01010600031F7FFF04"), False, 6),     # a cut end node
    (bytes.fromhex("01010600031F00"), True, 0),          # Length differs from the size
], ids=["empty", "length-below-4", "no-end-node", "length-past-end", "cut-end-node",
        "node-size-mismatch"])
def test_malformed_paths_name_their_offset(data: bytes, node: bool, offset: int) -> None:
    with pytest.raises(devpath.Error) as refused:
        devpath.to_text(data, node=node)
    assert refused.value.status == devpath.Status.MALFORMED
    assert refused.value.offset == offset
    assert f"byte offset {offset}" in str(refused.value)


@pytest.mark.parametrize("text, node, status, offset", [
    ("Pci(0x1F,\udcff)", False, devpath.Status.BAD_TEXT, 9),    # no UTF-8 holds it
    ("Pci(0x1F,0x2)/a\0b", False, devpath.Status.BAD_TEXT, 15),  # a NUL
    ("", True, devpath.Status.BAD_TEXT, 0),                     # an empty node
    ("PciRoot(0x0)/Dns()", False, devpath.Status.BAD_TEXT, 13),  # a node without its address
    ("x" * 1000001, False, devpath.Status.TOO_LONG, None),
], ids=["lone-surrogate", "nul", "empty-node", "dns-without-address", "too-long"])
def test_refused_texts_name_their_offset(text: str, node: bool, status: devpath.Status,
                                         offset: Optional[int]) -> None:
    with pytest.raises(devpath.Error) as refused:
        devpath.from_text(text, node=node)
    assert isinstance(refused.value, ValueError)
    assert (refused.value.status, refused.value.offset) == (status, offset)


def test_texts_are_exact_and_offsets_count_utf8_bytes() -> None:
    # A file path node "é\a": the tool would show the BEL as U+FFFD.
    node = bytes.fromhex("04040A00E9000700") + b"\0\0"
    assert devpath.to_text(node + bytes.fromhex("7FFF0400")) == "é\x07"
    assert devpath.from_text("é\x07") == node + bytes.fromhex("7FFF0400")
    with pytest.raises(devpath.Error) as refused:
        devpath.from_text("é/\ud800")
    assert refused.value.offset == 3


def test_takes_bytes_like_data_and_refuses_other_types() -> None:
    path = devpath.from_text("PciRoot(0x0)")
    assert devpath.to_text(bytearray(path)) == devpath.to_text(memoryview(path)) == "PciRoot(0x0)"
    with pytest.raises(TypeError):
        devpath.to_text("7FFF0400")  # type: ignore[arg-type]
    with pytest.raises(TypeError):
        devpath.to_text(4)  # type: ignore[arg-type]
    with pytest.raises(TypeError):
        devpath.from_text(b"Pci(0,0)")  # type: ignore[arg-type]


def test_eight_threads_at_once_give_the_same_results(c_results: List[Result]) -> None:
    failures = [0] * 8
    start = threading.Barrier(8)

    def work(number: int) -> None:
        start.wait()
        for _ in range(3):
            for index in range(number, len(CASES), 8):
                if through_python(CASES[index]) != c_results[index]:
                    failures[number] += 1

    threads = [threading.Thread(target=work, args=(number,)) for number in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == [0] * 8


def load_in_a_new_interpreter(environment: dict) -> subprocess.CompletedProcess:
    code = "from kesto import devpath; print(devpath.to_text(bytes.fromhex('7FFF0400')) == '')"
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=environment, check=False)


def test_the_library_is_found_by_the_environment_or_the_linker_path() -> None:
    library_folder = os.environ["LD_LIBRARY_PATH"].split(":")[0]
    named = os.path.join(library_folder, devpath.SONAME)
    base = {key: value for key, value in os.environ.items()
            if key not in ("LD_LIBRARY_PATH", devpath.LIBRARY_ENVIRONMENT)}
    for extra in ({"LD_LIBRARY_PATH": library_folder}, {devpath.LIBRARY_ENVIRONMENT: named}):
        run = load_in_a_new_interpreter({**base, **extra})
        assert run.stdout.strip() == "True", (extra, run.stderr)
    missing = os.path.join(library_folder, "no-such-library.so")
    run = load_in_a_new_interpreter({**base, devpath.LIBRARY_ENVIRONMENT: missing})
    assert run.returncode != 0
    assert missing in run.stderr and devpath.LIBRARY_ENVIRONMENT in run.stderr
