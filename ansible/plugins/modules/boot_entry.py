#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kesto authors
# MIT License (see LICENSE in the source tree)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: boot_entry
short_description: A UEFI boot entry (Boot####) present or absent
description:
  - Makes sure a UEFI boot entry with a given path and optional data exists
    with the given description and active flag, or that none does.
  - The entry is told by its path and optional data. With C(state=present) an
    entry is created when no entry has the same path and optional data, byte
    for byte as C(devpath boot create) would write them; an existing one gets
    only what differs (description, active flag, place in BootOrder).
  - Runs C(devpath boot) on the managed host; the path text, the disk form and
    the bytes are the tool's work. Check mode shows the tool's C(--dry-run)
    plan and changes nothing; diff mode shows each changed variable before and
    after as text and as its bytes in hex.
  - Before a variable is changed or removed, the tool copies it to I(backup_dir).
version_added: "0.2.0"
author: The Kesto authors
options:
  description:
    description:
      - The entry's description, as the firmware's boot menu shows it.
      - Needed with C(state=present).
    type: str
  path:
    description:
      - The device path in the UEFI text notation, for example
        C(HD(1,GPT,GUID,0x800,0x100000)/\EFI\BOOT\BOOTX64.EFI) or
        C(MAC(525400123456,0x1)/IPv4(0.0.0.0)).
      - Give either I(path) or I(disk), I(partition) and I(loader).
    type: str
  disk:
    description:
      - The whole disk (for example C(/dev/sda)) whose partition I(partition)
        holds I(loader); the tool reads the partition's GUID, start and size.
    type: str
  partition:
    description:
      - The partition number on I(disk).
    type: int
  loader:
    description:
      - The loader's path on that partition, for example
        C(\EFI\debian\shimx64.efi); slashes become backslashes.
    type: str
  root:
    description:
      - With the disk form, read sysfs and C(/dev/disk/by-partuuid) below this
        folder, as for a mounted system image.
    type: path
  args:
    description:
      - Optional data as a command line (UTF-16 with a NUL, as Linux loaders
        read it). Not with I(data).
    type: str
  data:
    description:
      - Optional data as hexadecimal digits. Not with I(args).
    type: str
  active:
    description:
      - Whether the entry is active (LOAD_OPTION_ACTIVE).
    type: bool
    default: true
  state:
    description:
      - C(present) creates or updates the entry; C(absent) removes every entry
        with this path and optional data (or Boot#### of I(number)).
    type: str
    choices: [present, absent]
    default: present
  position:
    description:
      - The entry's place in BootOrder. C(first) and C(last) move it there
        when it is elsewhere. C(keep) leaves an existing entry where it is and
        puts a new one last.
    type: str
    choices: [first, keep, last]
    default: keep
  number:
    description:
      - The entry's number XXXX (four hexadecimal digits), when it must be this
        one. A number held by another path is refused.
      - With C(state=absent) and no path, Boot#### of this number is removed.
    type: str
  force:
    description:
      - With C(state=absent), remove the entry even when it is BootCurrent, the
        entry the system booted from.
      - With C(state=present), write what the tool refuses without it, such as
        a description over 1024 characters, an entry over 32 KiB, or a I(path)
        whose file part is several file path nodes or holds C(/).
    type: bool
    default: false
extends_documentation_fragment:
  - kesto.firmware.boot_write
notes:
  - Supports check mode and diff mode.
seealso:
  - module: kesto.firmware.boot_order
  - module: kesto.firmware.boot_facts
"""

EXAMPLES = r"""
- name: A network boot entry, last in BootOrder
  kesto.firmware.boot_entry:
    description: Network boot
    path: MAC(525400123456,0x1)/IPv4(0.0.0.0)

- name: The distribution's loader on the EFI system partition, first
  kesto.firmware.boot_entry:
    description: debian
    disk: /dev/nvme0n1
    partition: 1
    loader: \EFI\debian\shimx64.efi
    position: first

- name: A kernel with its command line, not active yet
  kesto.firmware.boot_entry:
    description: Linux (rescue)
    path: HD(2,GPT,6B4D2F3C-8E5A-4BAC-9D7E-2F3A4B5C6D7E,0x100800,0x200000)/\vmlinuz
    args: root=/dev/sda2 ro single
    active: false

- name: No entry left for the old disk's loader
  kesto.firmware.boot_entry:
    path: HD(1,GPT,5A3C1E2B-7D4F-4A9B-8C6D-1E2F3A4B5C6D,0x800,0x100000)/\EFI\ubuntu\shimx64.efi
    state: absent

- name: On a copy of the variables, backups kept beside it
  kesto.firmware.boot_entry:
    description: Network boot
    path: MAC(525400123456,0x1)/IPv4(0.0.0.0)
    efivars: /srv/images/node1/efivars
    backup_dir: /srv/images/node1/efivars-backups
"""

RETURN = r"""
number:
  description: The entry's number XXXX (in check mode, the one the tool would pick); null when no entry is left.
  returned: always
  type: str
  sample: "0006"
created:
  description: Whether the entry was (or in check mode would be) created.
  returned: always
  type: bool
removed:
  description: The numbers removed (or that would be, in check mode).
  returned: always
  type: list
  elements: str
entry:
  description: The entry as C(devpath boot --json) lists it afterwards (in check mode, as it would be); null when absent.
  returned: always
  type: dict
commands:
  description: The tool commands run (in check mode, only planned with C(--dry-run)).
  returned: always
  type: list
  elements: list
backups:
  description: The backup files the tool wrote.
  returned: always
  type: list
  elements: str
  sample: ["/root/.local/state/devpath/backups/BootOrder-8be4df61-93ca-11d2-aa0d-00e098032b8c.20270102T053014Z"]
rc:
  description: The tool's exit status, when it failed.
  returned: failed
  type: int
"""

import re

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kesto.firmware.plugins.module_utils.firmware_tools import (
    BootTool,
    ToolError,
    boot_number,
    entry_by_number,
    option_parts,
    plan_entry_absent,
    plan_entry_present,
    write_options,
)

_ENTRY_VARIABLE = re.compile(r"^Boot([0-9A-F]{4})-")


def create_arguments(params, description):
    args = ["--description", description]
    if params["force"]:
        args.append("--force")
    if params["path"] is not None:
        args += ["--path", params["path"]]
    else:
        args += ["--disk", params["disk"], "--partition", str(params["partition"]), "--loader", params["loader"]]
        if params["root"]:
            args += ["--root", params["root"]]
    if params["args"] is not None:
        args += ["--args", params["args"]]
    if params["data"] is not None:
        args += ["--data", params["data"]]
    return args


def planned_entry(planned):
    for change in planned:
        match = _ENTRY_VARIABLE.match(change["variable"])
        if match and change["file_hex"]:
            return match.group(1), bytes.fromhex(change["file_hex"])[4:]
    return None, None


def wanted_option(tool, create_args):
    """The option create would write, split as the tool decodes it. A tool
    that refuses duplicates is told this is only a plan."""
    planned = None
    for extra in (["--allow-duplicate"], []):
        try:
            planned = tool.plan(["create"] + create_args + extra)
            break
        except ToolError as error:
            if not extra or error.rc != 2:
                raise
    _, option = planned_entry(planned or [])
    if option is None:
        raise ToolError("devpath boot create planned no Boot#### entry")
    parts = option_parts(option, tool.decode_option(option).get("option"))
    if parts is None:
        raise ToolError("the entry devpath boot create plans has no whole file path list")
    return parts


def module_options():
    options_taken = write_options()
    options_taken.update(
        description=dict(type="str"),
        path=dict(type="str"),
        disk=dict(type="str"),
        partition=dict(type="int"),
        loader=dict(type="str"),
        root=dict(type="path"),
        args=dict(type="str"),
        data=dict(type="str"),
        active=dict(type="bool", default=True),
        state=dict(type="str", choices=["present", "absent"], default="present"),
        position=dict(type="str", choices=["first", "keep", "last"], default="keep"),
        number=dict(type="str"),
        force=dict(type="bool", default=False),
    )
    return options_taken


def main():
    options_taken = module_options()
    module = AnsibleModule(
        argument_spec=options_taken,
        supports_check_mode=True,
        mutually_exclusive=[("path", "disk"), ("path", "partition"), ("path", "loader"), ("args", "data")],
        required_together=[("disk", "partition", "loader")],
        required_if=[("state", "present", ("description",))],
    )
    params = module.params
    number = None
    if params["number"] is not None:
        number = boot_number(params["number"])
        if number is None:
            module.fail_json(msg="number: '%s' is no boot entry number XXXX (four hexadecimal digits)" % params["number"])
    has_path = params["path"] is not None or params["disk"] is not None
    if not has_path and not (params["state"] == "absent" and number is not None):
        module.fail_json(msg="give path, or disk, partition and loader (state=absent also takes number alone)")

    tool = BootTool(module, params["efivars"], params["backup_dir"], params["bin_dir"], params["lock_wait"])
    try:
        state = tool.listing()
        options = tool.options(state)
        wanted = None
        if has_path:
            # An absent entry is told by its path and data alone; the
            # description only fills the plan.
            wanted = wanted_option(tool, create_arguments(params, params["description"] or "-"))
        created = False
        removed = []
        if params["state"] == "present":
            commands, target = plan_entry_present(
                state, options, wanted, create_arguments(params, params["description"]),
                params["description"], params["active"], params["position"], number)
            for args in commands:
                planned = tool.change(args)
                if args[0] == "create" and planned:
                    created = True
                    target = planned_entry(planned)[0]
        else:
            target = None
            for args in plan_entry_absent(state, options, wanted, number):
                if params["force"]:
                    args.append("--force")
                if tool.change(args):
                    removed.append(args[1])
        after = tool.listing(tool.scratch) if tool.scratch or not module.check_mode else state
        entry = entry_by_number(after, target) if target else None
        if entry is None or (entry.get("option") is None and entry.get("error")):
            entry = None
        module.exit_json(**tool.result(number=target if entry else None, created=created, removed=removed, entry=entry))
    except ToolError as error:
        module.fail_json(**tool.failure(error))
    finally:
        tool.cleanup()


if __name__ == "__main__":
    main()
