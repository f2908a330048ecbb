#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kesto authors
# MIT License (see LICENSE in the source tree)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: boot_facts
short_description: The UEFI boot entries as facts
description:
  - Runs C(devpath boot --json) on the managed host and returns its document as
    the fact C(kesto_boot)- BootCurrent, BootNext, Timeout, BootOrder and every
    Boot#### entry with its description, flags, paths as UEFI text and
    optional data.
  - On the running system each path is also related to the system (C(resolved)
    of each path - the partition, its mount point, the loader file); for
    another folder of variables that needs I(root).
version_added: "0.2.0"
author: The Kesto authors
options:
  resolve:
    description:
      - Relate each path to the system. Off, the listing reads only the
        variables.
    type: bool
    default: true
  root:
    description:
      - Take every system path (the default efivars folder too) below this
        folder, as for a mounted system image.
    type: path
  efivars:
    description:
      - The folder of EFI variables (default C(/sys/firmware/efi/efivars)).
    type: path
  backup_dir:
    description:
      - Not used (nothing is written); taken so that one set of
        C(module_defaults) serves every module of the collection.
    type: path
  bin_dir:
    description:
      - The folder that holds C(devpath); by default it is looked up on PATH.
    type: path
notes:
  - Supports check mode; it changes nothing.
seealso:
  - module: kesto.firmware.boot_entry
  - module: kesto.firmware.boot_order
"""

EXAMPLES = r"""
- name: Read the boot entries
  kesto.firmware.boot_facts:

- name: Show the order
  ansible.builtin.debug:
    var: ansible_facts.kesto_boot.boot_order

- name: Entries whose loader is not where their path says
  ansible.builtin.debug:
    msg: "{{ item.name }} {{ item.option.description }}"
  loop: "{{ ansible_facts.kesto_boot.entries }}"
  when: >-
    item.option and item.option.paths
    and item.option.paths[0].resolved.state not in ['ok', 'not-a-disk-path', 'not-mounted']
"""

RETURN = r"""
ansible_facts:
  description: Facts about the boot entries.
  returned: always
  type: dict
  contains:
    kesto_boot:
      description: The document of C(devpath boot --json) (schema_version, boot_current, boot_next, timeout, boot_order, entries and the Driver, SysPrep and PlatformRecovery lists).
      returned: always
      type: dict
      sample: {"boot_current": "0000", "boot_next": null, "timeout": 5, "boot_order": ["0003", "0000"], "entries": []}
rc:
  description: The tool's exit status, when it failed.
  returned: failed
  type: int
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kesto.firmware.plugins.module_utils.firmware_tools import (
    BootTool,
    ToolError,
    common_options,
)


def module_options():
    options_taken = common_options()
    options_taken.update(resolve=dict(type="bool", default=True), root=dict(type="path"))
    return options_taken


def main():
    options_taken = module_options()
    module = AnsibleModule(argument_spec=options_taken, supports_check_mode=True)
    params = module.params
    tool = BootTool(module, params["efivars"], None, params["bin_dir"])
    try:
        state = tool.listing(resolve=params["resolve"], root=params["root"])
    except ToolError as error:
        module.fail_json(**error.result())
    module.exit_json(changed=False, ansible_facts=dict(kesto_boot=state))


if __name__ == "__main__":
    main()
