"""Kesto from Python: UEFI device paths between their binary form and text.

The conversions are those of the C library libkesto-devpath, reached through
ctypes; see :mod:`kesto.devpath`.
"""
