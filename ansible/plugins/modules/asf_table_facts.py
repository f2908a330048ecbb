#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kesto authors
# MIT License (see LICENSE in the source tree)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: asf_table_facts
short_description: The ACPI ASF! table as facts, checked
description:
  - Runs C(asf-table decode --json) and C(asf-table check --json) on the
    managed host's ASF! table (C(/sys/firmware/acpi/tables/ASF!), readable by
    root) and returns both documents as the fact C(kesto_asf_table).
  - The task fails when the check finds errors (and warnings with I(strict)),
    or when the table is not the one expected by I(expect_alert) or
    I(expect_no_alert), as C(asf-table check) exits 1 then; the facts and
    findings are returned all the same.
version_added: "0.2.0"
author: The Kesto authors
options:
  path:
    description:
      - The table to read, a raw table or the text acpidump writes.
    type: path
    default: /sys/firmware/acpi/tables/ASF!
  expect_alert:
    description:
      - The table must be the driver's with the alert record (160 bytes), as
        when the setup asks for alerts.
    type: bool
    default: false
  expect_no_alert:
    description:
      - The table must be the driver's without the alert record (116 bytes).
    type: bool
    default: false
  strict:
    description:
      - Count warnings as errors.
    type: bool
    default: false
  instance:
    description:
      - The Nth ASF! table (from 1) of an acpidump text that holds several.
    type: int
  efivars:
    description:
      - Not used; taken so that one set of C(module_defaults) serves every
        module of the collection.
    type: path
  backup_dir:
    description:
      - Not used; as I(efivars).
    type: path
  bin_dir:
    description:
      - The folder that holds C(asf-table); by default it is looked up on PATH.
    type: path
notes:
  - Supports check mode; it changes nothing.
"""

EXAMPLES = r"""
- name: The table must carry the alerts the console expects
  become: true
  kesto.firmware.asf_table_facts:
    expect_alert: true

- name: Read the table without failing on its findings
  kesto.firmware.asf_table_facts:
  register: asf
  failed_when: false

- name: Its findings
  ansible.builtin.debug:
    var: asf.ansible_facts.kesto_asf_table.check.findings
"""

RETURN = r"""
ansible_facts:
  description: Facts about the table.
  returned: when the table could be read
  type: dict
  contains:
    kesto_asf_table:
      description: The two documents.
      returned: when the table could be read
      type: dict
      contains:
        decode:
          description: C(asf-table decode --json) (header fields, byte_sum, records with their fields).
          returned: always
          type: dict
        check:
          description: C(asf-table check --json) (valid, errors, warnings, findings, records; expected with an expectation).
          returned: always
          type: dict
valid:
  description: The check found no error (no warning either, with I(strict)) and the table is as expected.
  returned: when the table could be read
  type: bool
findings:
  description: The check's findings, each with severity, offset, record, field and problem.
  returned: when the table could be read
  type: list
  elements: dict
rc:
  description: The exit status of C(asf-table check).
  returned: when the table could be read, or the tool failed
  type: int
"""

import json

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kesto.firmware.plugins.module_utils.firmware_tools import (
    DEFAULT_ASF_TABLE,
    common_options,
    find_tool,
    tool_message,
)


def run_json(module, argv):
    rc, out, err = module.run_command(argv, encoding="utf-8", errors="surrogate_or_replace")
    try:
        document = json.loads(out)
    except ValueError:
        module.fail_json(msg=tool_message(argv, rc, err, out), rc=rc, cmd=argv, stdout=out, stderr=err)
    if not isinstance(document, dict):
        module.fail_json(msg=tool_message(argv, rc, err, out), rc=rc, cmd=argv, stdout=out, stderr=err)
    return rc, document, err


def module_options():
    options_taken = common_options()
    options_taken.update(
        path=dict(type="path", default=DEFAULT_ASF_TABLE),
        expect_alert=dict(type="bool", default=False),
        expect_no_alert=dict(type="bool", default=False),
        strict=dict(type="bool", default=False),
        instance=dict(type="int"),
    )
    return options_taken


def main():
    options_taken = module_options()
    module = AnsibleModule(
        argument_spec=options_taken,
        supports_check_mode=True,
        mutually_exclusive=[("expect_alert", "expect_no_alert")],
    )
    params = module.params
    asf_table = find_tool(module, "asf-table", params["bin_dir"])
    source = []
    if params["instance"] is not None:
        source += ["--instance", str(params["instance"])]
    # "--" so that a path beginning with "-" stays a path.
    source += ["--", params["path"]]

    decode_argv = [asf_table, "decode", "--json"] + source
    decode_rc, decoded, decode_err = run_json(module, decode_argv)
    check_argv = [asf_table, "check", "--json"]
    if params["strict"]:
        check_argv.append("--strict")
    if params["expect_alert"]:
        check_argv.append("--expect-alert")
    if params["expect_no_alert"]:
        check_argv.append("--expect-no-alert")
    check_argv += source
    rc, checked, err = run_json(module, check_argv)
    facts = dict(kesto_asf_table=dict(decode=decoded, check=checked))
    findings = checked.get("findings") or []
    valid = rc == 0 and decode_rc == 0
    result = dict(changed=False, ansible_facts=facts, valid=valid, findings=findings, rc=rc or decode_rc)
    if not valid:
        # The check's findings in its own words, each where it is.
        words = ["%s %s at offset %s: %s" % (f.get("record"), f.get("field"), f.get("offset"), f.get("problem"))
                 for f in findings if f.get("severity") == "error" or params["strict"]]
        expected = checked.get("expected")
        if expected and not expected.get("matches", True):
            words.append("not the table the driver publishes %s" % (
                "with the alert record" if params["expect_alert"] else "without the alert record"))
        if not words:
            words = [tool_message(check_argv if rc else decode_argv, result["rc"], err if rc else decode_err)]
        result["msg"] = "; ".join(words)
        result["cmd"] = check_argv if rc else decode_argv
        module.fail_json(**result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
