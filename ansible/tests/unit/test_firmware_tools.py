# The modules' logic without Ansible: plans made from the tools' own JSON and
# dry-runs of the fixture folder, what counts as the same entry, and the diff.
import os
import subprocess

import pytest

from ansible_collections.kesto.firmware.plugins.module_utils import firmware_tools as tools

from conftest import listing

PXE = "MAC(525400123456,0x1)/IPv4(0.0.0.0)"
# Boot0003 of the fixture folder.
LINUX = "HD(2,GPT,6B4D2F3C-8E5A-4BAC-9D7E-2F3A4B5C6D7E,0x100800,0x200000)/\\vmlinuz"


def devpath(bin_dir, *args):
    return subprocess.run([os.path.join(bin_dir, "devpath")] + list(args), capture_output=True, text=True)


def options_of(folder, state):
    found = {}
    for entry in state["entries"]:
        path = os.path.join(folder, entry["file"])
        if os.path.exists(path):
            with open(path, "rb") as handle:
                found[entry["number"]] = handle.read()[4:]
    return found


def wanted(bin_dir, folder, *create_args):
    """option_parts of what create would write, from its dry-run."""
    run = devpath(bin_dir, "boot", "create", *create_args, "--efivars", folder, "--dry-run", "--allow-duplicate")
    assert run.returncode == 0, run.stderr
    entry = [c for c in tools.parse_plan(run.stdout) if c["variable"].startswith("Boot0")][0]
    option = bytes.fromhex(entry["file_hex"])[4:]
    decoded = __import__("json").loads(devpath(bin_dir, "load-option", "--json", "--no-resolve", "--hex", option.hex()).stdout)
    return tools.option_parts(option, decoded["option"])


@pytest.fixture
def fixture_state(bin_dir, efivars):
    state = listing(bin_dir, efivars)
    return state, options_of(efivars, state)


def test_the_dry_run_plan_is_read_with_its_bytes(bin_dir, efivars):
    run = devpath(bin_dir, "boot", "delete", "0004", "--efivars", efivars, "--dry-run")
    plan = tools.parse_plan(run.stdout)
    assert [(c["variable"].split("-")[0], c["remove"]) for c in plan] == [("BootOrder", False), ("Boot0004", True)]
    assert plan[0]["file_hex"] == "07000000" + "03000000010002000700"
    assert plan[1]["file_hex"] is None
    # A command with nothing to change plans nothing.
    run = devpath(bin_dir, "boot", "activate", "0003", "--efivars", efivars, "--dry-run")
    assert run.returncode == 0
    assert tools.parse_plan(run.stdout) == []


def test_the_backups_a_command_names():
    out = ("Backup of BootOrder-8be4df61-93ca-11d2-aa0d-00e098032b8c: /b/BootOrder-8be4df61-93ca-11d2-aa0d-00e098032b8c.20270102T061512Z\n"
           "Backup of Boot0003-8be4df61-93ca-11d2-aa0d-00e098032b8c: /b/Boot0003-8be4df61-93ca-11d2-aa0d-00e098032b8c.20270102T061512Z.1\n"
           "Wrote BootOrder-8be4df61-93ca-11d2-aa0d-00e098032b8c\n")
    assert tools.backups_in(out) == ["/b/BootOrder-8be4df61-93ca-11d2-aa0d-00e098032b8c.20270102T061512Z",
                                     "/b/Boot0003-8be4df61-93ca-11d2-aa0d-00e098032b8c.20270102T061512Z.1"]


@pytest.mark.parametrize("text, number", [
    ("0003", "0003"), ("000a", "000A"), ("Boot00AB", "00AB"), ("boot0001", "0001"), ("3", "0003"),
    ("", None), ("00003", None), ("Boot3", None), ("00G0", None), ("0003,0004", None),
])
def test_boot_numbers(text, number):
    assert tools.boot_number(text) == number


@pytest.mark.parametrize("order, first, expected", [
    (["0003", "0000", "0001"], ["0001"], ["0001", "0003", "0000"]),
    (["0003", "0000", "0001"], ["0001", "0003"], ["0001", "0003", "0000"]),
    (["0003", "0000"], ["0003"], ["0003", "0000"]),
    (["0003"], ["0009", "0009"], ["0009", "0003"]),
    (None, ["0001"], ["0001"]),
])
def test_order_with_first(order, first, expected):
    assert tools.order_with_first(order, first) == expected


@pytest.mark.parametrize("new, safe", [
    (["0001", "0003", "0007"], True),  # 0007 has no entry but BootOrder names it
    (["0003", "0001"], True),  # leaves out only the stale 0007
    (["0003", "0001", "0042"], False),  # brings in a number with no entry
    (["0003"], False),  # leaves out the entry 0001
])
def test_force_is_passed_only_to_keep_stale_numbers(new, safe):
    current = ["0003", "0001", "0007"]
    existing = {"0003": b"", "0001": b"", "0002": b""}
    assert tools.force_only_keeps_stale(current, new, existing) == safe


def test_order_plans_nothing_when_it_is_so_already(fixture_state):
    state, _ = fixture_state
    assert tools.plan_order(state, first=[state["boot_order"][0]]) == []
    assert tools.plan_order(state, order=state["boot_order"]) == []
    assert tools.plan_order(state, first=["0001"]) == [["order", "0001,0003,0000,0002,0004,0007"]]
    with pytest.raises(tools.ToolError):
        tools.plan_order(state, order=[])


def test_an_entry_with_the_same_path_and_data_is_found(bin_dir, efivars, fixture_state):
    state, options = fixture_state
    same = wanted(bin_dir, efivars, "--description", "Other words", "--path", LINUX, "--args", "root=/dev/sda2 ro")
    assert tools.matching_entries(state, options, same) == ["0003"]
    # Other optional data, or none, is another entry.
    for args in (["--args", "root=/dev/sda2"], ["--data", "00"], []):
        other = wanted(bin_dir, efivars, "--description", "Linux", "--path", LINUX, *args)
        assert tools.matching_entries(state, options, other) == [], args


def test_present_plans_only_what_differs(bin_dir, efivars, fixture_state):
    state, options = fixture_state
    cases = [
        # description, active, position -> commands
        (("Linux", True, "keep"), []),
        (("Linux", True, "first"), []),  # Boot0003 is first already
        (("Linux", True, "last"), [["order", "0000,0001,0002,0004,0007,0003", "--force"]]),
        (("Linux", False, "keep"), [["deactivate", "0003"]]),
        (("Linux 6.1", True, "keep"), [["describe", "0003", "--description", "Linux 6.1"]]),
    ]
    for (description, active, position), expected in cases:
        create = ["--description", description, "--path", LINUX, "--args", "root=/dev/sda2 ro"]
        parts = wanted(bin_dir, efivars, *create)
        commands, number = tools.plan_entry_present(state, options, parts, create, description, active, position)
        assert (commands, number) == (expected, "0003"), (description, active, position)


def test_present_creates_where_no_entry_matches(bin_dir, efivars, fixture_state):
    state, options = fixture_state
    create = ["--description", "PXE", "--path", PXE]
    parts = wanted(bin_dir, efivars, *create)
    assert tools.plan_entry_present(state, options, parts, create, "PXE", True, "keep") == (
        [["create"] + create + ["--last"]], None)
    assert tools.plan_entry_present(state, options, parts, create, "PXE", False, "first") == (
        [["create"] + create + ["--inactive"]], None)
    # A number held by another path goes to create, which refuses it with its reason.
    assert tools.plan_entry_present(state, options, parts, create, "PXE", True, "keep", "0003") == (
        [["create"] + create + ["--number", "0003"]], "0003")
    assert tools.plan_entry_present(state, options, parts, create, "PXE", True, "keep", "0100")[0] == [
        ["create"] + create + ["--number", "0100", "--last"]]


def test_absent_removes_every_entry_with_the_path(bin_dir, efivars, fixture_state):
    state, options = fixture_state
    parts = wanted(bin_dir, efivars, "--description", "-", "--path", LINUX, "--args", "root=/dev/sda2 ro")
    assert tools.plan_entry_absent(state, options, parts) == [["delete", "0003"]]
    assert tools.plan_entry_absent(state, options, parts, "0003") == [["delete", "0003"]]
    assert tools.plan_entry_absent(state, options, None, "0004") == [["delete", "0004"]]
    assert tools.plan_entry_absent(state, options, None, "0100") == []
    with pytest.raises(tools.ToolError, match="another path"):
        tools.plan_entry_absent(state, options, parts, "0004")
    pxe = wanted(bin_dir, efivars, "--description", "-", "--path", PXE)
    assert tools.plan_entry_absent(state, options, pxe) == []


def test_the_diff_shows_text_and_every_byte(bin_dir, efivars):
    state = listing(bin_dir, efivars)
    name = "Boot0003-8be4df61-93ca-11d2-aa0d-00e098032b8c"
    with open(os.path.join(efivars, name), "rb") as handle:
        file_hex = handle.read().hex().upper()
    text = tools.describe_variable(name, file_hex, state)
    assert '  description: "Linux"\n' in text
    assert "  path: " + LINUX + "\n" in text
    assert '  optional data: "root=/dev/sda2 ro"\n' in text
    assert "    attributes 07000000\n" in text
    data = "".join(line.split()[1] for line in text.splitlines() if line.startswith("    data "))
    assert data == file_hex[8:]
    order = "BootOrder-8be4df61-93ca-11d2-aa0d-00e098032b8c"
    assert tools.describe_variable(order, "07000000" + "0300", dict(boot_order=["0003"])) == (
        "  order: 0003\n  bytes:\n    attributes 07000000\n    data 0300\n")
    assert tools.describe_variable(name, None, state) == "(none)\n"


class FakeModule:
    """Just what BootTool uses of AnsibleModule."""

    def __init__(self, check_mode, diff=True):
        self.check_mode = check_mode
        self._diff = diff

    def run_command(self, argv, **_):
        run = subprocess.run(argv, capture_output=True, text=True)
        return run.returncode, run.stdout, run.stderr

    def get_bin_path(self, name, required=False):
        raise AssertionError("the tests give bin_dir")

    def fail_json(self, **result):
        raise AssertionError(result)


@pytest.mark.parametrize("check_mode", [True, False])
def test_a_run_changes_only_what_its_plan_says_and_check_mode_nothing(bin_dir, efivars, tmp_path, check_mode):
    from conftest import snapshot
    before = snapshot(efivars)
    tool = tools.BootTool(FakeModule(check_mode), efivars, str(tmp_path / "backups"), bin_dir)
    try:
        # Two commands on one variable: the second is planned on what the first leaves.
        assert tool.change(["describe", "0003", "--description", "Linux 6.1"])
        assert tool.change(["deactivate", "0003"])
        assert tool.change(["activate", "0003"])
        assert tool.change(["activate", "0003"]) == []
        result = tool.result()
    finally:
        tool.cleanup()
    assert result["changed"]
    # Planned on a scratch copy or not, each command names the folder itself.
    assert [command[2] for command in result["commands"]] == ["describe", "deactivate", "activate"]
    for command in result["commands"]:
        assert command[command.index("--efivars") + 1] == efivars
    (diff,) = result["diff"]
    assert diff["before_header"].startswith("Boot0003-")
    assert '"Linux"' in diff["before"] and '"Linux 6.1"' in diff["after"]
    assert "active: true" in diff["after"]
    if check_mode:
        assert snapshot(efivars) == before
        assert result["backups"] == []
    else:
        assert snapshot(efivars) != before
        assert len(result["backups"]) >= 1


def test_bytes_put_back_are_no_change(bin_dir, efivars, tmp_path):
    tool = tools.BootTool(FakeModule(False), efivars, str(tmp_path / "backups"), bin_dir)
    assert tool.change(["deactivate", "0003"])
    assert tool.change(["activate", "0003"])
    result = tool.result()
    assert not result["changed"]
    assert result["diff"] == []


def test_a_refusal_carries_the_tools_words_and_status(bin_dir, efivars, tmp_path):
    tool = tools.BootTool(FakeModule(False), efivars, str(tmp_path / "backups"), bin_dir)
    with pytest.raises(tools.ToolError) as raised:
        tool.change(["delete", "0000"])
    assert raised.value.rc == 1
    assert "Boot0000 is BootCurrent" in raised.value.message
    with pytest.raises(tools.ToolError) as raised:
        tool.listing(str(tmp_path / "missing"))
    assert raised.value.rc == 1 and "missing" in raised.value.message
