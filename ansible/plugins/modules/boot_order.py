#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kesto authors
# MIT License (see LICENSE in the source tree)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: boot_order
short_description: UEFI BootOrder, BootNext and Timeout
description:
  - Sets the whole BootOrder, or only the entries that come first; sets or
    clears BootNext (the entry booted once) and Timeout.
  - Runs C(devpath boot order), C(next) and C(timeout) on the managed host and
    reads C(devpath boot --json). Check mode shows the tool's C(--dry-run) plan
    and changes nothing; diff mode shows each changed variable before and after
    as text and as its bytes in hex. Nothing is written when the variables
    already hold these values.
version_added: "0.2.0"
author: The Kesto authors
options:
  order:
    description:
      - The whole BootOrder, entry numbers XXXX (four hexadecimal digits;
        C(Boot0003) is taken as C(0003)).
      - Not with I(first).
    type: list
    elements: str
  first:
    description:
      - These entries first, in this order; the others follow as they were.
      - Not with I(order).
    type: list
    elements: str
  next:
    description:
      - BootNext, the entry to boot once at the next start, as XXXX; C(clear)
        removes BootNext.
    type: str
  timeout:
    description:
      - The firmware's boot menu timeout in seconds (0 to 65535; 65535 waits
        for a key); C(clear) removes Timeout.
    type: str
  force:
    description:
      - Accept numbers in I(order) or I(first) that have no Boot#### entry,
        and an I(order) that leaves out entries BootOrder names now (they stay,
        outside BootOrder). Without it the tool refuses both; a number BootOrder
        names already without an entry stays all the same, as the firmware
        skips it.
    type: bool
    default: false
extends_documentation_fragment:
  - kesto.firmware.boot_write
notes:
  - Supports check mode and diff mode.
seealso:
  - module: kesto.firmware.boot_entry
  - module: kesto.firmware.boot_facts
"""

EXAMPLES = r"""
- name: Network boot first, the rest as they were
  kesto.firmware.boot_order:
    first: ["0006"]
  register: order

- name: Back to the order there was before
  kesto.firmware.boot_order:
    order: "{{ order.previous.boot_order }}"

- name: Boot the rescue entry once, and show the menu for 5 seconds
  kesto.firmware.boot_order:
    next: "0004"
    timeout: "5"

- name: No one-time boot pending
  kesto.firmware.boot_order:
    next: clear
"""

RETURN = r"""
previous:
  description: BootOrder, BootNext and Timeout before the task, as C(devpath boot --json) lists them.
  returned: always
  type: dict
  sample: {"boot_order": ["0003", "0000"], "boot_next": null, "timeout": 5}
current:
  description: The same afterwards (in check mode, as they would be).
  returned: always
  type: dict
  sample: {"boot_order": ["0006", "0003", "0000"], "boot_next": null, "timeout": 5}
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
rc:
  description: The tool's exit status, when it failed.
  returned: failed
  type: int
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kesto.firmware.plugins.module_utils.firmware_tools import (
    BootTool,
    ToolError,
    boot_number,
    force_only_keeps_stale,
    plan_order,
    write_options,
)


def numbers(module, name, values):
    found = []
    for value in values:
        number = boot_number(value)
        if number is None:
            module.fail_json(msg="%s: '%s' is no boot entry number XXXX (four hexadecimal digits)" % (name, value))
        found.append(number)
    return found


def settings(state):
    return dict(boot_order=state.get("boot_order"), boot_next=state.get("boot_next"), timeout=state.get("timeout"))


def module_options():
    options_taken = write_options()
    options_taken.update(
        order=dict(type="list", elements="str"),
        first=dict(type="list", elements="str"),
        next=dict(type="str"),
        timeout=dict(type="str"),
        force=dict(type="bool", default=False),
    )
    return options_taken


def main():
    options_taken = module_options()
    module = AnsibleModule(
        argument_spec=options_taken,
        supports_check_mode=True,
        mutually_exclusive=[("order", "first")],
        required_one_of=[("order", "first", "next", "timeout")],
    )
    params = module.params
    order = numbers(module, "order", params["order"]) if params["order"] is not None else None
    first = numbers(module, "first", params["first"]) if params["first"] is not None else None
    if order is not None and len(set(order)) != len(order):
        module.fail_json(msg="order: a number is named twice")
    next_number = None
    if params["next"] is not None and params["next"] != "clear":
        next_number = boot_number(params["next"])
        if next_number is None:
            module.fail_json(msg="next: '%s' is neither XXXX nor clear" % params["next"])
    timeout = params["timeout"]
    if timeout is not None and timeout != "clear" and not timeout.isdigit():
        module.fail_json(msg="timeout: '%s' is neither a number of seconds nor clear" % timeout)

    tool = BootTool(module, params["efivars"], params["backup_dir"], params["bin_dir"], params["lock_wait"])
    try:
        state = tool.listing()
        commands = []
        if order is not None or first is not None:
            commands += plan_order(state, order, first)
            # Stale numbers BootOrder names already may stay; a missing number
            # the task brings in, or an entry it leaves out, is the tool's to
            # refuse unless force.
            for args in commands:
                new = args[1].split(",")
                if params["force"] or force_only_keeps_stale(state.get("boot_order"), new, tool.options(state)):
                    args.append("--force")
        if params["next"] == "clear":
            if state.get("boot_next") is not None:
                commands.append(["next", "--clear"])
        elif next_number is not None and state.get("boot_next") != next_number:
            commands.append(["next", next_number])
        if timeout == "clear":
            if state.get("timeout") is not None:
                commands.append(["timeout", "--clear"])
        elif timeout is not None and state.get("timeout") != int(timeout):
            commands.append(["timeout", str(int(timeout))])
        for args in commands:
            tool.change(args)
        after = tool.listing(tool.scratch) if tool.commands else state
        module.exit_json(**tool.result(previous=settings(state), current=settings(after)))
    except ToolError as error:
        module.fail_json(**tool.failure(error))
    finally:
        tool.cleanup()


if __name__ == "__main__":
    main()
