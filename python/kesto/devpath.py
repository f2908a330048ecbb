"""UEFI device paths between their binary form and the device path text.

A thin layer over the C library ``libkesto-devpath.so.0`` through ctypes, so no
compiler is needed::

    >>> from kesto import devpath
    >>> devpath.to_text(bytes.fromhex("02010C00D041030A0000000001010600031F7FFF0400"))
    'PciRoot(0x0)/Pci(0x1F,0x3)'
    >>> devpath.from_text("PciRoot(0x0)/Pci(0x1F,0x3)").hex().upper()
    '02010C00D041030A0000000001010600031F7FFF0400'
    >>> devpath.to_text(bytes.fromhex("01010300"))
    Traceback (most recent call last):
    ...
    kesto.devpath.Error: malformed device path at byte offset 0

The texts are the library's exact texts: unlike ``devpath to-text``, which
shows control and invisible format characters as U+FFFD so that each input is
one line, nothing is replaced.

The library is looked for as the dynamic linker looks for a library a program
needs: in the folders of ``LD_LIBRARY_PATH``, then in the ``lib`` folder of
the prefix this package is installed in (as an rpath would name it), then
through the ld.so cache and the system folders. The environment variable
``KESTO_DEVPATH_LIBRARY``, when set, names the one file to load instead.

Every function may be called from several threads at once: the library keeps
no state, and ctypes releases the interpreter lock during each call.
"""

from __future__ import annotations

import ctypes
import enum
import os
import threading
from pathlib import Path
from typing import List, Optional

try:
    from kesto._paths import LIBRARY_FOLDER  # written by cmake --install
except ImportError:  # the source tree
    LIBRARY_FOLDER = None

__all__ = ["Error", "Status", "from_text", "library_version", "to_text"]

LIBRARY_ENVIRONMENT = "KESTO_DEVPATH_LIBRARY"
SONAME = "libkesto-devpath.so.0"

_DISPLAY_ONLY = 1
_SHORTCUTS = 2
_NO_OFFSET = ctypes.c_size_t(-1).value


class Status(enum.IntEnum):
    """The library's statuses (``kesto_devpath_status``)."""

    OK = 0
    MALFORMED = 1  #: binary: a node Length below 4 or past the end, no end node
    BAD_TEXT = 2  #: text: invalid UTF-8, a NUL, a node its parser refuses
    TOO_LONG = 3  #: a text over 1,000,000 characters or a node over 65,535 bytes
    NO_MEMORY = 4
    BAD_ARGUMENT = 5


class Error(ValueError):
    """A refused input.

    ``status`` is the library's :class:`Status`; ``offset`` the byte offset of
    the fault in the input (for a text, in its UTF-8 form), or ``None`` when
    the fault has no place in it (a text too long as a whole).
    """

    status: Status
    offset: Optional[int]

    def __init__(self, status: Status, offset: Optional[int], message: str) -> None:
        super().__init__(message)
        self.status = status
        self.offset = offset


class _Library:
    """The loaded library, its functions typed."""

    def __init__(self, handle: ctypes.CDLL) -> None:
        self.handle = handle
        size_p = ctypes.POINTER(ctypes.c_size_t)
        to_text_arguments = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_uint,
                             ctypes.POINTER(ctypes.c_void_p), size_p]
        from_text_arguments = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p), size_p, size_p]
        for name, arguments in (("to_text", to_text_arguments),
                                ("node_to_text", to_text_arguments),
                                ("from_text", from_text_arguments),
                                ("node_from_text", from_text_arguments)):
            function = getattr(handle, "kesto_devpath_" + name)
            function.argtypes = arguments
            function.restype = ctypes.c_int
        handle.kesto_devpath_free.argtypes = [ctypes.c_void_p]
        handle.kesto_devpath_free.restype = None
        handle.kesto_devpath_status_text.argtypes = [ctypes.c_int]
        handle.kesto_devpath_status_text.restype = ctypes.c_char_p
        handle.kesto_devpath_version.argtypes = []
        handle.kesto_devpath_version.restype = ctypes.c_char_p


_loaded: Optional[_Library] = None
_loading = threading.Lock()


def _candidates() -> List[str]:
    """The files to try, in the dynamic linker's order."""
    override = os.environ.get(LIBRARY_ENVIRONMENT)
    if override:
        return [override]
    found = []
    for folder in os.environ.get("LD_LIBRARY_PATH", "").split(":"):
        if folder and os.path.isfile(os.path.join(folder, SONAME)):
            found.append(os.path.join(folder, SONAME))
    if LIBRARY_FOLDER is not None:
        beside = Path(__file__).resolve().parent / LIBRARY_FOLDER / SONAME
        if beside.is_file():
            found.append(str(beside))
    # The name alone: the ld.so cache and the system folders.
    found.append(SONAME)
    return found


def _library() -> _Library:
    global _loaded
    with _loading:
        if _loaded is None:
            reasons = []
            for candidate in _candidates():
                try:
                    _loaded = _Library(ctypes.CDLL(candidate))
                    break
                except (OSError, AttributeError) as error:
                    reasons.append(f"{candidate}: {error}")
            else:
                raise OSError("cannot load the kesto device-path library (" + "; ".join(reasons)
                              + "); " + LIBRARY_ENVIRONMENT + " may name its file")
        return _loaded


def _refusal(library: _Library, status: int, offset: int, where: str) -> Error:
    words = library.handle.kesto_devpath_status_text(status).decode()
    at = None if offset == _NO_OFFSET else offset
    message = words if at is None else f"{words} at {where} offset {at}"
    return Error(Status(status), at, message)


def to_text(data: bytes, *, display_only: bool = False, shortcuts: bool = False,
            node: bool = False) -> str:
    """Renders a binary device path as text.

    ``data`` (bytes, bytearray or memoryview) is the whole path, through its
    end-of-path node (7F FF 04 00); bytes after that node are not read. With
    ``node`` it is exactly one node, whose Length must equal ``len(data)``.
    ``display_only`` gives the shorter display forms (``Ata(0x0)``),
    ``shortcuts`` names for known vendor GUIDs (``VenVt100()``).

    Raises :class:`Error` with :attr:`Status.MALFORMED` and the byte offset of
    the refused node (``len(data)`` for a missing end node).
    """
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError(f"to_text() takes bytes, not {type(data).__name__}")
    library = _library()
    raw = bytes(data)
    flags = (_DISPLAY_ONLY if display_only else 0) | (_SHORTCUTS if shortcuts else 0)
    function = (library.handle.kesto_devpath_node_to_text if node
                else library.handle.kesto_devpath_to_text)
    text = ctypes.c_void_p()
    offset = ctypes.c_size_t()
    status = function(raw, len(raw), flags, ctypes.byref(text), ctypes.byref(offset))
    if status != Status.OK:
        raise _refusal(library, status, offset.value, "byte")
    try:
        return ctypes.string_at(text.value).decode("utf-8")
    finally:
        library.handle.kesto_devpath_free(text)


def from_text(text: str, *, node: bool = False) -> bytes:
    """Builds the binary device path of a text.

    Nodes are separated by ``/`` and instances by ``,``; the result ends with
    the end-of-path node, and an empty text gives that node alone. With
    ``node`` the text is one node text and the result that node, without an
    end node.

    Raises :class:`Error`: :attr:`Status.BAD_TEXT` for a NUL character, a lone
    surrogate (no UTF-8 holds it) or a node text its parser refuses,
    :attr:`Status.TOO_LONG` for a text over 1,000,000 characters or a node
    over 65,535 bytes. ``offset`` counts bytes of the text's UTF-8 form.
    """
    if not isinstance(text, str):
        raise TypeError(f"from_text() takes str, not {type(text).__name__}")
    library = _library()
    # A lone surrogate stays in the bytes, so the library refuses it where it is.
    encoded = text.encode("utf-8", "surrogatepass")
    # The C interface ends a text at its NUL; the rest would be lost unseen.
    nul = encoded.find(b"\0")
    if nul >= 0:
        raise Error(Status.BAD_TEXT, nul, f"NUL character at text offset {nul}")
    function = (library.handle.kesto_devpath_node_from_text if node
                else library.handle.kesto_devpath_from_text)
    path = ctypes.c_void_p()
    size = ctypes.c_size_t()
    offset = ctypes.c_size_t()
    status = function(encoded, ctypes.byref(path), ctypes.byref(size), ctypes.byref(offset))
    if status != Status.OK:
        raise _refusal(library, status, offset.value, "text")
    try:
        return ctypes.string_at(path.value, size.value)
    finally:
        library.handle.kesto_devpath_free(path)


def library_version() -> str:
    """The loaded library's version, e.g. ``"0.2.0"``."""
    return _library().handle.kesto_devpath_version().decode()
