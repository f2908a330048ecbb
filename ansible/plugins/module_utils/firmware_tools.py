# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kesto authors
# MIT License (see LICENSE in the source tree)
"""What the kesto.firmware modules share: finding and running devpath and
asf-table, reading their JSON and their --dry-run plans, planning boot entry
and order changes from the listing, and the diff of changed variables.

Every conversion (text to device path, load option layout, table decoding)
is the tools' job; this file only compares bytes the tools produced and
picks which tool command to run."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import re
import shutil
import tempfile

DEFAULT_EFIVARS = "/sys/firmware/efi/efivars"
DEFAULT_ASF_TABLE = "/sys/firmware/acpi/tables/ASF!"

# NAME-GUID as efivarfs spells it; the dry-run names each variable so.
_VARIABLE = r"[A-Za-z0-9_]+-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"
_PLAN_HEAD = re.compile(r"^\S.*\b(write|remove)\s+(" + _VARIABLE + r")\b")
_PLAN_BYTES = re.compile(r"^\s+(attributes|data|file)\s+([0-9A-Fa-f]*)\b")
# A second backup of a variable within the same second gets ".1", ".2", ...
_BACKUP = re.compile(r"(/\S+\.[0-9]{8}T[0-9]{6}Z(?:\.[0-9]+)?)\s*$")
_NUMBER = re.compile(r"^(?:[Bb][Oo][Oo][Tt])?([0-9A-Fa-f]{4})$")


class ToolError(Exception):
    """A tool refused or failed: its message and exit status."""

    def __init__(self, message, rc=None, argv=None, stdout="", stderr=""):
        super(ToolError, self).__init__(message)
        self.message = message
        self.rc = rc
        self.argv = argv
        self.stdout = stdout
        self.stderr = stderr

    def result(self):
        return dict(msg=self.message, rc=self.rc, cmd=self.argv, stdout=self.stdout, stderr=self.stderr)


def tool_message(argv, rc, stderr, stdout=""):
    """The tool's own words: its last line on standard error, which is the
    refusal (notices such as "written as plain files" come before it); the whole
    of standard error stays in the result's stderr."""
    for text in (stderr, stdout):
        lines = [line for line in (text or "").splitlines() if line.strip()]
        if lines:
            return lines[-1].strip()
    return "%s exited with status %s" % (os.path.basename(argv[0]), rc)


def boot_number(value):
    """XXXX in upper case from '3', '0003' or 'Boot0003'; None when it is no number."""
    match = _NUMBER.match(str(value).strip())
    if match:
        return match.group(1).upper()
    if re.match(r"^[0-9A-Fa-f]{1,3}$", str(value).strip()):
        return str(value).strip().upper().rjust(4, "0")
    return None


def parse_plan(stdout):
    """The changes a --dry-run lists: one dict per variable, in the tool's order,
    with the bytes the file would hold (attributes then data) as hex, or None for
    a removal. Nothing listed (the tool found nothing to change) is []."""
    changes = []
    for line in stdout.splitlines():
        head = _PLAN_HEAD.match(line)
        if head:
            changes.append(dict(variable=head.group(2), remove=head.group(1) == "remove", file_hex=""))
            continue
        part = _PLAN_BYTES.match(line)
        if part and changes:
            changes[-1]["file_hex"] += part.group(2).upper()
    for change in changes:
        if change["remove"]:
            change["file_hex"] = None
    return changes


def backups_in(stdout):
    """The backup files a write command names."""
    found = []
    for line in stdout.splitlines():
        match = _BACKUP.search(line)
        if match:
            found.append(match.group(1))
    return found


def order_with_first(order, first):
    """BootOrder with the numbers of first at its head, in that order, and the
    others after them as they were."""
    head = []
    for number in first:
        if number not in head:
            head.append(number)
    return head + [number for number in (order or []) if number not in head]


def order_with_position(order, number, position):
    """BootOrder with number first or last; keep leaves it as it is."""
    order = list(order or [])
    if position == "first":
        return [number] + [other for other in order if other != number]
    if position == "last":
        return [other for other in order if other != number] + [number]
    return order


def option_parts(option, listing):
    """An option's bytes split where the tool's decoding says: the description
    (its UTF-16 units with the NUL) and the rest (file path list and optional
    data). None when the tool did not find a whole path list."""
    if not listing or not listing.get("file_path_list_whole", False):
        return None
    offset = listing.get("file_path_list_offset")
    if offset is None or offset > len(option):
        return None
    return dict(header=option[4:6], description=option[6:offset], rest=option[offset:])


def same_target(existing, wanted):
    """Same file path list and optional data, byte for byte, as create would write."""
    return existing is not None and wanted is not None and existing["header"] == wanted["header"] and existing["rest"] == wanted["rest"]


def matching_entries(state, options, wanted):
    """Numbers of the entries whose path and optional data equal wanted's, in
    the listing's order (BootOrder's first). options maps number to the option
    bytes (the variable's data without its attributes)."""
    found = []
    for entry in state.get("entries") or []:
        number = entry.get("number")
        option = options.get(number)
        if option is None or not entry.get("option"):
            continue
        if same_target(option_parts(option, entry["option"]), wanted):
            found.append(number)
    return found


def entry_by_number(state, number):
    for entry in state.get("entries") or []:
        if entry.get("number") == number:
            return entry
    return None


def plan_entry_present(state, options, wanted, create_args, description, active, position, number=None):
    """The tool commands that make the entry present, from the listing alone.
    wanted is option_parts of the option create would write. An existing
    entry with the same path and data gets only what differs; otherwise create
    runs. Returns (commands, number of the entry or None when create picks it)."""
    order = state.get("boot_order") or []
    if number is not None:
        candidates = [number] if number in options else []
        if candidates and not same_target(option_parts(options[number], (entry_by_number(state, number) or {}).get("option")), wanted):
            # The number is taken by another entry: create refuses that with its reason.
            return [["create"] + create_args + ["--number", number]], number
    else:
        candidates = matching_entries(state, options, wanted)
    if not candidates:
        args = ["create"] + create_args
        if number is not None:
            args += ["--number", number]
        if not active:
            args.append("--inactive")
        if position != "first":
            args.append("--last")
        return [args], number
    target = candidates[0]
    entry = entry_by_number(state, target)
    existing = option_parts(options[target], entry["option"])
    commands = []
    if existing["description"] != wanted["description"]:
        commands.append(["describe", target, "--description", description] + (
            ["--force"] if "--force" in create_args else []))
    if bool(entry["option"].get("active")) != bool(active):
        commands.append(["activate" if active else "deactivate", target])
    if position != "keep":
        new_order = order_with_position(order, target, position)
        if new_order != order:
            commands.append(["order", ",".join(new_order), "--force"])
    return commands, target


def plan_entry_absent(state, options, wanted, number=None):
    """delete for every entry with the same path and data (or for Boot#### of
    number, when given, and when wanted is also given only if it matches)."""
    if number is not None:
        if number not in options and entry_by_number(state, number) is None:
            return []
        if wanted is not None:
            entry = entry_by_number(state, number) or {}
            if not same_target(option_parts(options.get(number, b""), entry.get("option")), wanted):
                raise ToolError("Boot%s holds another path or optional data than the one given; nothing was removed" % number)
        return [["delete", number]]
    return [["delete", found] for found in matching_entries(state, options, wanted)]


def force_only_keeps_stale(current, new, existing):
    """Whether devpath boot order's --force would do no more than keep numbers
    BootOrder names already with no Boot#### (stale ones, which the firmware
    skips): no number without an entry is brought in, and no entry is left out."""
    current = current or []
    if any(number not in existing and number not in current for number in new):
        return False
    return not [number for number in current if number not in new and number in existing]


def plan_order(state, order=None, first=None):
    """The order command, or none when BootOrder is already so."""
    current = state.get("boot_order") or []
    new = list(order) if order is not None else order_with_first(current, first or [])
    if new == current:
        return []
    if not new:
        raise ToolError("an empty BootOrder cannot be set; name at least one entry")
    return [["order", ",".join(new)]]


def _hex_lines(file_hex, indent="    "):
    """The file's bytes as they are: the attributes, then the data 32 bytes a line."""
    if not file_hex:
        return [indent + "(empty)"]
    lines = [indent + "attributes " + file_hex[:8]]
    data = file_hex[8:]
    for start in range(0, len(data), 64):
        lines.append(indent + "data " + data[start:start + 64])
    return lines


def describe_variable(variable, file_hex, listing):
    """One variable as text then hex, for the diff; listing is the tool's JSON
    of a folder holding it."""
    if file_hex is None:
        return "(none)\n"
    name = variable.split("-", 1)[0]
    lines = []
    listing = listing or {}
    if name == "BootOrder":
        lines.append("  order: %s" % ",".join(listing.get("boot_order") or []))
    elif name == "BootNext":
        lines.append("  next: %s" % listing.get("boot_next"))
    elif name == "Timeout":
        lines.append("  timeout: %s" % listing.get("timeout"))
    elif name == "BootCurrent":
        lines.append("  current: %s" % listing.get("boot_current"))
    else:
        for entry in listing.get("entries") or []:
            if entry.get("file") != variable:
                continue
            option = entry.get("option")
            if not option:
                lines.append("  error: %s" % entry.get("error"))
                break
            lines.append("  description: %s" % json.dumps(option.get("description"), ensure_ascii=False))
            lines.append("  active: %s" % ("true" if option.get("active") else "false"))
            lines.append("  attributes: %s" % " ".join(option.get("attribute_names") or []))
            for path in option.get("paths") or []:
                lines.append("  path: %s" % path.get("text"))
            data = option.get("optional_data")
            if data:
                if data.get("text") is not None:
                    lines.append("  optional data: %s" % json.dumps(data["text"], ensure_ascii=False))
                else:
                    lines.append("  optional data: %s" % data.get("hex"))
            break
    lines.append("  bytes:")
    lines.extend(_hex_lines(file_hex))
    return "\n".join(lines) + "\n"


class BootTool:
    """devpath boot on one efivars folder, for one module run. In check mode
    every change is only planned (--dry-run); a later command of the same run
    is planned on a scratch copy that holds what the earlier ones would write,
    so that the diff shows the bytes the whole run would leave."""

    def __init__(self, module, efivars=None, backup_dir=None, bin_dir=None, lock_wait=None):
        self.module = module
        self.lock_wait = lock_wait
        self.check_mode = module.check_mode
        self.devpath = find_tool(module, "devpath", bin_dir)
        self.efivars = os.path.abspath(os.path.expanduser(efivars)) if efivars else None
        self.backup_dir = os.path.abspath(os.path.expanduser(backup_dir)) if backup_dir else None
        self.folder = self.efivars or DEFAULT_EFIVARS
        self.scratch = None
        self.before = {}  # variable -> file hex (None: absent) before this run
        self.after = {}  # variable -> file hex after this run (planned in check mode)
        self.commands = []
        self.backups = []
        self.stdout = []

    def cleanup(self):
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)
            self.scratch = None

    def run(self, args, check_rc=True):
        argv = [self.devpath] + args
        rc, out, err = self.module.run_command(argv, encoding="utf-8", errors="surrogate_or_replace")
        if check_rc and rc != 0:
            raise ToolError(tool_message(argv, rc, err, out), rc, argv, out, err)
        return rc, out, err

    def listing(self, folder=None, resolve=False, root=None):
        """devpath boot --json of the folder. An empty folder (no entry to
        decode, exit status 1) still gives its JSON; a folder that cannot be read
        fails with the tool's message."""
        args = ["boot", "--json"]
        folder = folder or self.efivars
        if folder:
            args += ["--efivars", folder]
        if root:
            args += ["--root", root]
        if not resolve:
            args.append("--no-resolve")
        argv = [self.devpath] + args
        rc, out, err = self.run(args, check_rc=False)
        try:
            state = json.loads(out)
        except ValueError:
            raise ToolError(tool_message(argv, rc, err, out), rc, argv, out, err)
        if not isinstance(state, dict) or state.get("error") or rc not in (0, 1):
            words = state.get("error") if isinstance(state, dict) and state.get("error") else err
            raise ToolError(tool_message(argv, rc, words, out), rc, argv, out, err)
        return state

    def read_file(self, variable, folder=None):
        path = os.path.join(folder or self.scratch or self.folder, variable)
        try:
            with open(path, "rb") as handle:
                return handle.read()
        except (IOError, OSError):
            return None

    def options(self, state):
        """number -> option bytes of every entry the listing names."""
        found = {}
        for entry in state.get("entries") or []:
            content = self.read_file(entry.get("file", ""))
            if content is not None and len(content) >= 4:
                found[entry["number"]] = content[4:]
        return found

    def common(self, planning=True):
        """The options every write command takes; a plan goes to the scratch
        copy once there is one, the change itself always to the folder."""
        args = []
        folder = (self.scratch if planning else None) or self.efivars
        if folder:
            args += ["--efivars", folder]
        if self.backup_dir:
            args += ["--backup-dir", self.backup_dir]
        return args

    def plan(self, args):
        """The changes the command would make, as the tool's dry-run shows them."""
        _, out, _ = self.run(["boot"] + args + self.common() + ["--dry-run"])
        return parse_plan(out)

    def change(self, args):
        """Runs one write command (only its dry-run in check mode) and records
        what it changes: the changes its dry-run listed."""
        planned = self.plan(args)
        if not planned:
            return planned
        for change in planned:
            variable = change["variable"]
            if variable not in self.before:
                content = self.read_file(variable)
                self.before[variable] = content.hex().upper() if content is not None else None
        wait = ["--wait", str(self.lock_wait)] if self.lock_wait is not None else []
        command = ["boot"] + args + self.common(planning=False) + wait
        self.commands.append([self.devpath] + command)
        if self.check_mode:
            self._apply_to_scratch(planned)
            for change in planned:
                self.after[change["variable"]] = change["file_hex"]
            return planned
        _, out, _ = self.run(command)
        self.stdout.append(out)
        self.backups.extend(backups_in(out))
        for change in planned:
            content = self.read_file(change["variable"])
            self.after[change["variable"]] = content.hex().upper() if content is not None else None
        return planned

    def _apply_to_scratch(self, planned):
        if self.scratch is None:
            self.scratch = tempfile.mkdtemp(prefix="kesto-efivars-")
            try:
                names = os.listdir(self.folder)
            except OSError as error:
                raise ToolError("%s: %s" % (self.folder, error))
            for name in names:
                source = os.path.join(self.folder, name)
                if os.path.isfile(source) and not os.path.islink(source):
                    content = self.read_file(name, self.folder)
                    if content is not None:
                        with open(os.path.join(self.scratch, name), "wb") as handle:
                            handle.write(content)
        for change in planned:
            path = os.path.join(self.scratch, change["variable"])
            if change["file_hex"] is None:
                if os.path.exists(path):
                    os.remove(path)
            else:
                with open(path, "wb") as handle:
                    handle.write(bytes.fromhex(change["file_hex"]))

    def changed(self):
        return any(self.before.get(name) != self.after.get(name) for name in self.after)

    def diff(self):
        """before/after of every changed variable, as text and hex, text from the
        tool's listing of a folder that holds just those variables."""
        names = [name for name in self.after if self.before.get(name) != self.after.get(name)]
        if not names:
            return []
        before_listing = self._listing_of({name: self.before.get(name) for name in names})
        after_listing = self._listing_of({name: self.after.get(name) for name in names})
        diffs = []
        for name in names:
            diffs.append(dict(
                before_header=name,
                after_header=name,
                before=describe_variable(name, self.before.get(name), before_listing),
                after=describe_variable(name, self.after.get(name), after_listing),
            ))
        return diffs

    def _listing_of(self, files):
        folder = tempfile.mkdtemp(prefix="kesto-diff-")
        try:
            for name, file_hex in files.items():
                if file_hex is not None:
                    with open(os.path.join(folder, name), "wb") as handle:
                        handle.write(bytes.fromhex(file_hex))
            try:
                return self.listing(folder)
            except ToolError:
                return {}
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def decode_option(self, option):
        """The tool's JSON of one load option's bytes."""
        _, out, _ = self.run(["load-option", "--json", "--no-resolve", "--hex", option.hex()])
        try:
            return json.loads(out)
        except ValueError:
            raise ToolError("devpath load-option gave no JSON for the planned entry")

    def failure(self, error):
        """A refusal's result, with what the task did before it: a later
        command's refusal leaves an earlier one's change made."""
        result = error.result()
        result.update(changed=self.changed(), commands=self.commands, backups=self.backups)
        return result

    def result(self, **extra):
        changed = self.changed()
        result = dict(changed=changed, commands=self.commands, backups=self.backups)
        if self.module._diff:
            result["diff"] = self.diff()
        result.update(extra)
        return result


def find_tool(module, name, bin_dir=None):
    """The tool in bin_dir when given, else on the managed host's PATH."""
    if bin_dir:
        path = os.path.join(os.path.expanduser(bin_dir), name)
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            module.fail_json(msg="%s: no executable %s in bin_dir" % (path, name))
        return path
    return module.get_bin_path(name, required=True)


def common_options():
    return dict(
        efivars=dict(type="path"),
        backup_dir=dict(type="path"),
        bin_dir=dict(type="path"),
    )


def write_options():
    """common_options and the wait for another writer's lock (doc fragment boot_write)."""
    options = common_options()
    options.update(lock_wait=dict(type="int"))
    return options

