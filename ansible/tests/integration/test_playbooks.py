# ansible-playbook against localhost on copies of the fixture folders: the
# modules as an administrator runs them, results read through the json callback.
import fcntl
import os
import re
import subprocess

import pytest

from conftest import SOURCE, failed, listing, lock_path, snapshot

PXE = "MAC(525400123456,0x1)/IPv4(0.0.0.0)"
LINUX = "HD(2,GPT,6B4D2F3C-8E5A-4BAC-9D7E-2F3A4B5C6D7E,0x100800,0x200000)/\\vmlinuz"
GLOBAL = "-8be4df61-93ca-11d2-aa0d-00e098032b8c"


def play(tasks, efivars, backups, bin_dir):
    return """
- hosts: localhost
  gather_facts: false
  module_defaults:
    group/kesto.firmware.all:
      efivars: %s
      backup_dir: %s
      bin_dir: %s
  tasks:
%s
""" % (efivars, backups, bin_dir, tasks)


def test_create_then_the_same_again_is_unchanged(playbook, efivars, tmp_path, bin_dir):
    backups = tmp_path / "backups"
    tasks = """
    - name: create
      kesto.firmware.boot_entry: {description: Network boot, path: '%(pxe)s'}
    - name: again
      kesto.firmware.boot_entry: {description: Network boot, path: '%(pxe)s'}
    - name: the same path written otherwise
      kesto.firmware.boot_entry: {description: Network boot, path: "MAC(525400123456,0x1)/IPv4(0.0.0.0,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)"}
    - name: the disk form finds the entry on that partition
      kesto.firmware.boot_entry: {description: ubuntu, disk: /dev/sda, partition: 1, loader: '\\EFI\\ubuntu\\shimx64.efi', root: '%(root)s'}
    - name: new words, first, inactive
      kesto.firmware.boot_entry: {description: PXE, path: '%(pxe)s', position: first, active: false}
    - name: and again
      kesto.firmware.boot_entry: {description: PXE, path: '%(pxe)s', position: first, active: false}
    - name: what the tool writes only with force
      kesto.firmware.boot_entry: {description: Odd, path: 'PciRoot(0x0)/EFI/a', force: true}
    - name: found again with force
      kesto.firmware.boot_entry: {description: Odd, path: 'PciRoot(0x0)/EFI/a', force: true}
""" % dict(pxe=PXE, root=os.path.join(SOURCE, "tests", "fixtures", "root"))
    rc, results = playbook.run(play(tasks, efivars, backups, bin_dir))
    assert rc == 0, failed(results)
    disk = results["the disk form finds the entry on that partition"]
    assert not disk["changed"] and disk["number"] == "0000"
    assert results["create"]["changed"] and results["create"]["created"]
    number = results["create"]["number"]
    assert number == "0006"  # the lowest number no variable, BootOrder or BootNext names
    assert results["create"]["entry"]["option"]["description"] == "Network boot"
    for name in ("again", "the same path written otherwise", "and again"):
        assert not results[name]["changed"], name
        assert results[name]["number"] == number and not results[name]["created"]
        assert results[name]["commands"] == []
    assert results["what the tool writes only with force"]["created"]
    assert not results["found again with force"]["changed"]
    changed = results["new words, first, inactive"]
    assert changed["changed"] and not changed["created"]
    assert [c[2] for c in changed["commands"]] == ["describe", "deactivate", "order"]
    state = listing(bin_dir, efivars)
    odd = results["what the tool writes only with force"]["number"]
    assert state["boot_order"] == [number, "0003", "0000", "0001", "0002", "0004", "0007", odd]
    pxe = [e for e in state["entries"] if e["option"] and e["option"]["description"] == "PXE"]
    assert len(pxe) == 1 and pxe[0]["number"] == number and not pxe[0]["option"]["active"]
    # Every change went through a backup of what was there.
    assert any(name.startswith("BootOrder" + GLOBAL) for name in os.listdir(backups))


def test_check_mode_leaves_the_folder_byte_identical(playbook, efivars, tmp_path, bin_dir):
    backups = tmp_path / "backups"
    tasks = """
    - name: create
      kesto.firmware.boot_entry: {description: Network boot, path: '%(pxe)s', position: first}
    - name: several commands on one entry
      kesto.firmware.boot_entry: {description: Linux 6.1, path: '%(linux)s', args: root=/dev/sda2 ro, active: false, position: last}
    - name: absent
      kesto.firmware.boot_entry: {path: '%(linux)s', args: root=/dev/sda2 ro, state: absent}
    - name: order
      kesto.firmware.boot_order: {first: ["0002"], next: clear, timeout: "9"}
""" % dict(pxe=PXE, linux=LINUX)
    before = snapshot(efivars)
    rc, results = playbook.run(play(tasks, efivars, backups, bin_dir), check=True, diff=True)
    assert rc == 0, failed(results)
    assert snapshot(efivars) == before
    assert not backups.exists() or os.listdir(backups) == []
    for name in ("create", "several commands on one entry", "absent", "order"):
        assert results[name]["changed"], name
        assert results[name]["diff"], name
    assert results["create"]["number"] == "0006"
    assert results["create"]["entry"]["option"]["description"] == "Network boot"
    # The second command is planned on what the first leaves: one diff of
    # Boot0003 holds both, and BootOrder's.
    several = {d["before_header"].split("-")[0]: d for d in results["several commands on one entry"]["diff"]}
    assert set(several) == {"Boot0003", "BootOrder"}
    assert 'description: "Linux 6.1"' in several["Boot0003"]["after"]
    assert "active: false" in several["Boot0003"]["after"]
    assert "order: 0000,0001,0002,0004,0007,0003" in several["BootOrder"]["after"]
    assert results["absent"]["removed"] == ["0003"]
    order = {d["before_header"].split("-")[0]: d for d in results["order"]["diff"]}
    assert set(order) == {"BootOrder", "BootNext", "Timeout"}
    assert order["BootNext"]["after"] == "(none)\n"
    assert results["order"]["current"] == dict(boot_order=["0002", "0003", "0000", "0001", "0004", "0007"],
                                               boot_next=None, timeout=9)


def test_diff_shows_each_variable_as_text_and_hex(playbook, efivars, tmp_path, bin_dir):
    tasks = """
    - name: create
      kesto.firmware.boot_entry: {description: Network boot, path: '%s', args: ip=dhcp}
""" % PXE
    rc, results = playbook.run(play(tasks, efivars, tmp_path / "backups", bin_dir), diff=True)
    assert rc == 0, failed(results)
    diffs = {d["before_header"]: d for d in results["create"]["diff"]}
    assert set(diffs) == {"Boot0006" + GLOBAL, "BootOrder" + GLOBAL}
    entry = diffs["Boot0006" + GLOBAL]
    assert entry["before"] == "(none)\n"
    lines = entry["after"].splitlines()
    assert lines[:5] == [
        '  description: "Network boot"',
        "  active: true",
        "  attributes: ACTIVE CATEGORY_BOOT",
        "  path: MAC(525400123456,0x1)/IPv4(0.0.0.0,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)",
        '  optional data: "ip=dhcp"',
    ]
    with open(os.path.join(efivars, "Boot0006" + GLOBAL), "rb") as handle:
        written = handle.read().hex().upper()
    assert "  bytes:" in lines and "    attributes " + written[:8] in lines
    assert "".join(l.split()[1] for l in lines if l.startswith("    data ")) == written[8:]
    order = diffs["BootOrder" + GLOBAL]
    assert "  order: 0003,0000,0001,0002,0004,0007\n" in order["before"]
    assert "  order: 0003,0000,0001,0002,0004,0007,0006\n" in order["after"]
    assert "    data 0300000001000200040007000600\n" in order["after"]


def test_absent(playbook, efivars, tmp_path, bin_dir):
    tasks = """
    - name: absent
      kesto.firmware.boot_entry: {path: '%(linux)s', args: root=/dev/sda2 ro, state: absent}
    - name: absent again
      kesto.firmware.boot_entry: {path: '%(linux)s', args: root=/dev/sda2 ro, state: absent}
    - name: other data is another entry
      kesto.firmware.boot_entry: {path: '%(linux)s', state: absent}
    - name: by number
      kesto.firmware.boot_entry: {number: "0002", state: absent}
""" % dict(linux=LINUX)
    rc, results = playbook.run(play(tasks, efivars, tmp_path / "backups", bin_dir))
    assert rc == 0, failed(results)
    assert results["absent"]["changed"] and results["absent"]["removed"] == ["0003"]
    assert results["absent"]["number"] is None
    for name in ("absent again", "other data is another entry"):
        assert not results[name]["changed"] and results[name]["removed"] == [], name
    assert results["by number"]["removed"] == ["0002"]
    names = os.listdir(efivars)
    assert "Boot0003" + GLOBAL not in names and "Boot0002" + GLOBAL not in names
    assert listing(bin_dir, efivars)["boot_order"] == ["0000", "0001", "0004", "0007"]


def test_order_with_first_next_and_timeout(playbook, efivars, tmp_path, bin_dir):
    tasks = """
    - name: first
      kesto.firmware.boot_order: {first: ["Boot0002", "1"]}
    - name: first again
      kesto.firmware.boot_order: {first: ["0002", "0001"]}
    - name: next and timeout
      kesto.firmware.boot_order: {next: "0003", timeout: "0"}
    - name: next and timeout again
      kesto.firmware.boot_order: {next: "0003", timeout: "0"}
    - name: a later command refused
      kesto.firmware.boot_order: {first: ["0004"], next: "0042"}
      ignore_errors: true
    - name: the whole order back
      kesto.firmware.boot_order: {order: "{{ lookup('vars', 'first_result').previous.boot_order }}"}
      vars: {first_result: {previous: {boot_order: ["0003", "0000", "0001", "0002", "0004", "0007"]}}}
    - name: cleared
      kesto.firmware.boot_order: {next: clear, timeout: clear}
"""
    rc, results = playbook.run(play(tasks, efivars, tmp_path / "backups", bin_dir))
    assert rc == 0, failed(results)
    assert results["first"]["changed"]
    assert results["first"]["previous"]["boot_order"] == ["0003", "0000", "0001", "0002", "0004", "0007"]
    assert results["first"]["current"]["boot_order"] == ["0002", "0001", "0003", "0000", "0004", "0007"]
    assert not results["first again"]["changed"]
    assert results["next and timeout"]["changed"]
    assert results["next and timeout"]["current"] == dict(
        boot_order=["0002", "0001", "0003", "0000", "0004", "0007"], boot_next="0003", timeout=0)
    assert not results["next and timeout again"]["changed"]
    # The order was set before next was refused: the result says so.
    later = results["a later command refused"]
    assert later["failed"] and later["changed"] and later["rc"] == 1
    assert "no variable Boot0042" in later["msg"]
    assert [command[2] for command in later["commands"]] == ["order"]
    assert len(later["backups"]) == 1
    assert results["the whole order back"]["changed"]
    assert results["cleared"]["changed"]
    with open(os.path.join(SOURCE, "tests", "fixtures", "efivars", "BootOrder" + GLOBAL), "rb") as handle:
        assert snapshot(efivars)["BootOrder" + GLOBAL] == handle.read()
    names = os.listdir(efivars)
    assert "BootNext" + GLOBAL not in names and "Timeout" + GLOBAL not in names


def test_a_refused_input_fails_with_the_tools_message(playbook, efivars, tmp_path, bin_dir):
    tasks = """
    - name: a path the tool refuses
      kesto.firmware.boot_entry: {description: X, path: "HD(1,GPT,not-a-guid,0x800,0x1000)"}
      ignore_errors: true
    - name: a file part of several nodes
      kesto.firmware.boot_entry: {description: X, path: 'HD(1,GPT,5A3C1E2B-7D4F-4A9B-8C6D-1E2F3A4B5C6D,0x800,0x100000)/EFI/BOOT/BOOTX64.EFI'}
      ignore_errors: true
    - name: a number another path holds
      kesto.firmware.boot_entry: {description: X, path: '%(pxe)s', number: "0003"}
      ignore_errors: true
    - name: the entry this system booted from
      kesto.firmware.boot_entry: {number: "0000", state: absent}
      ignore_errors: true
    - name: an order naming a missing entry
      kesto.firmware.boot_order: {first: ["0042"]}
      ignore_errors: true
    - name: no such folder
      kesto.firmware.boot_facts: {efivars: "%(missing)s"}
      ignore_errors: true
    - name: no such tool folder
      kesto.firmware.boot_facts: {bin_dir: "%(missing)s"}
      ignore_errors: true
    - name: the folder locked by another writer
      kesto.firmware.boot_order: {timeout: "7", lock_wait: 0}
      ignore_errors: true
""" % dict(pxe=PXE, missing=tmp_path / "missing")
    before = snapshot(efivars)
    backups = tmp_path / "backups"
    with open(lock_path(efivars), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            rc, results = playbook.run(play(tasks, efivars, backups, bin_dir))
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)
    assert rc == 0, failed(results)
    expected = {
        "a path the tool refuses": (1, "HD parameter signature 'not-a-guid' is not a GUID"),
        "a file part of several nodes": (1, "write it as one node, 'HD(1,GPT,5A3C1E2B-7D4F-4A9B-8C6D-1E2F3A4B5C6D,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI'"),
        "a number another path holds": (1, "Boot0003" + GLOBAL + " exists"),
        "the entry this system booted from": (1, "Boot0000 is BootCurrent"),
        "an order naming a missing entry": (1, "no variable Boot0042" + GLOBAL),
        "no such folder": (1, "missing"),
        "no such tool folder": (None, "no executable devpath in bin_dir"),
        "the folder locked by another writer": (1, "holds the lock"),
    }
    for name, (status, words) in expected.items():
        result = results[name]
        assert result["failed"], name
        assert words in result["msg"], (name, result["msg"])
        assert result.get("rc") == status, (name, result)
    assert results["a path the tool refuses"]["msg"].startswith("devpath boot create: --path: text offset 9:")
    # The folder's notice stays in stderr; the message is the refusal.
    current = results["the entry this system booted from"]
    assert current["msg"].startswith("devpath boot delete: Boot0000 is BootCurrent")
    assert "not efivarfs" in current["stderr"]
    locked = results["the folder locked by another writer"]
    assert locked["commands"][0][-2:] == ["--wait", "0"] and not locked["changed"]
    assert snapshot(efivars) == before
    assert not backups.exists() or os.listdir(backups) == []


@pytest.fixture
def asf_tables(tmp_path, bin_dir):
    """The driver's own tables, as asf-sim writes them, and broken ones."""
    sim = os.path.join(bin_dir, "asf-sim")
    tables = {}
    for name, args in (("alert", []), ("no-alert", ["--no-setup"])):
        tables[name] = str(tmp_path / (name + ".dat"))
        subprocess.run([sim, "--output", tables[name]] + args, check=True, capture_output=True)
    with open(tables["alert"], "rb") as handle:
        table = handle.read()
    tables["truncated"] = str(tmp_path / "truncated.dat")
    with open(tables["truncated"], "wb") as handle:
        handle.write(table[:100])
    tables["short"] = str(tmp_path / "short.dat")
    with open(tables["short"], "wb") as handle:
        handle.write(table[:4])
    # One alert row's severity changed, the checksum left as it was.
    tables["checksum"] = str(tmp_path / "checksum.dat")
    with open(tables["checksum"], "wb") as handle:
        handle.write(table[:68] + bytes([table[68] ^ 0x01]) + table[69:])
    return tables


def test_asf_table_facts(playbook, asf_tables, tmp_path, bin_dir):
    tasks = """
    - name: with alert
      kesto.firmware.asf_table_facts: {path: "%(alert)s", expect_alert: true}
    - name: without alert
      kesto.firmware.asf_table_facts: {path: "%(no-alert)s", expect_no_alert: true}
    - name: not the one expected
      kesto.firmware.asf_table_facts: {path: "%(alert)s", expect_no_alert: true}
      ignore_errors: true
    - name: truncated
      kesto.firmware.asf_table_facts: {path: "%(truncated)s"}
      ignore_errors: true
    - name: checksum
      kesto.firmware.asf_table_facts: {path: "%(checksum)s", expect_alert: true}
      ignore_errors: true
    - name: short
      kesto.firmware.asf_table_facts: {path: "%(short)s"}
      ignore_errors: true
    - name: missing
      kesto.firmware.asf_table_facts: {path: "%(missing)s"}
      ignore_errors: true
    - name: the facts set
      ansible.builtin.assert:
        that:
          - ansible_facts.kesto_asf_table.decode.size == 116
          - ansible_facts.kesto_asf_table.check.valid
""" % dict(asf_tables, missing=tmp_path / "missing.dat")
    rc, results = playbook.run(play(tasks, tmp_path, tmp_path, bin_dir))
    assert rc == 0, failed(results)
    alert = results["with alert"]
    assert not alert.get("failed") and not alert["changed"] and alert["valid"]
    facts = alert["ansible_facts"]["kesto_asf_table"]
    assert facts["decode"]["size"] == 160
    assert [r["name"] for r in facts["decode"]["records"]] == ["ASF_INFO", "ASF_ALRT", "ASF_RCTL", "ASF_RMCP", "ASF_ADDR"]
    assert facts["check"]["expected"]["matches"]
    assert results["without alert"]["valid"]
    assert not results["the facts set"].get("failed")
    for name, words in (
        ("not the one expected", "has 160 bytes; the driver publishes 116"),
        ("truncated", "Length at offset 4: is 160, but the table has 100 bytes"),
        ("checksum", "Checksum at offset 9: the bytes sum to 0x01, not 0"),
        ("short", "4 bytes are too few for the 36-byte table header"),
    ):
        result = results[name]
        assert result["failed"] and result["rc"] == 1 and not result["valid"], name
        assert words in result["msg"], (name, result["msg"])
        assert result["ansible_facts"]["kesto_asf_table"]["check"]["errors"] >= 1
    assert results["missing"]["failed"] and results["missing"]["rc"] == 1
    assert "cannot open" in results["missing"]["msg"] and "missing.dat" in results["missing"]["msg"]


def docs_file(name):
    """A file block of docs/ansible.md, as an administrator copies it."""
    with open(os.path.join(SOURCE, "docs", "ansible.md"), encoding="utf-8") as handle:
        text = handle.read()
    match = re.search(r"<!-- example: file %s -->\n```[a-z]*\n(.*?)```" % re.escape(name), text, re.S)
    assert match, name
    return match.group(1)


@pytest.mark.parametrize("there_before", [False, True])
def test_the_docs_playbook_puts_network_boot_first_and_the_old_order_back(
        playbook, efivars, tmp_path, bin_dir, there_before):
    if there_before:
        # An entry of its own for the network card, last in BootOrder.
        subprocess.run([os.path.join(bin_dir, "devpath"), "boot", "create", "--efivars", efivars, "--backup-dir",
                        str(tmp_path / "setup"), "--description", "Network boot", "--path", PXE, "--last"],
                       check=True, capture_output=True)
    before = snapshot(efivars)
    backups = tmp_path / "backups"
    inventory = tmp_path / "test.ini"
    inventory.write_text("[reinstall]\nlocalhost ansible_connection=local network_boot_mac=525400123456\n")
    # The tools from the build tree, on PATH as an installed package puts them.
    rc, results = playbook.run(docs_file("network-boot.yml"), diff=True, inventory=str(inventory), path_first=True,
                               extra_vars=dict(efivars_dir=efivars, backup_dir=str(backups), ansible_become=False))
    assert rc == 0, failed(results)
    first = results["The network boot entry, first"]
    assert first["changed"] and first["created"] != there_before
    assert results["Boot from the network (the reinstall)"].get("skipped")
    removed = results["No network boot entry left where this play made it"]
    restored = results["The old order back"]
    if there_before:
        assert removed.get("skipped")
        # Moved first by the play, back in its old place now.
        assert restored["changed"]
        assert restored["previous"]["boot_order"][0] == first["number"]
        assert restored["current"]["boot_order"][-1] == first["number"]
    else:
        assert removed["removed"] == [first["number"]]
        # Deleting it took it out of BootOrder, which is as it was then.
        assert not restored["changed"]
        assert before == snapshot(os.path.join(SOURCE, "tests", "fixtures", "efivars"))
    assert snapshot(efivars) == before
    # Two backups of BootOrder in one second are NAME.TIME and NAME.TIME.1.
    copies = [name for name in os.listdir(backups) if re.search(r"\.[0-9]{8}T[0-9]{6}Z(\.[0-9]+)?$", name)]
    returned = first["backups"] + restored.get("backups", []) + removed.get("backups", [])
    assert sorted(returned) == sorted(str(backups / name) for name in copies)
    assert len(copies) == (2 if there_before else 3)
