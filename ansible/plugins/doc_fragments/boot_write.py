# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Kesto authors
# MIT License (see LICENSE in the source tree)
"""The options of every module that changes boot variables, documented once."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r"""
options:
  efivars:
    description:
      - The folder of EFI variables. By default
        C(/sys/firmware/efi/efivars), the running system's; another folder (a
        test copy, an image's) is read and written as plain files.
    type: path
  backup_dir:
    description:
      - Where the tool copies each variable before it changes or removes it
        (default the tool's, C(~/.local/state/devpath/backups) of the remote
        user).
    type: path
  lock_wait:
    description:
      - How long C(devpath) waits, in seconds, for another write command on the
        same folder to finish before it refuses (the tool's C(--wait); by
        default the tool's 10 seconds).
    type: int
  bin_dir:
    description:
      - The folder that holds C(devpath); by default it is looked up on the
        managed host's PATH.
    type: path
"""
