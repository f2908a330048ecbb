/*
 * kesto-devpath: UEFI device paths between their binary form and the device
 * path text notation (UEFI 2.10 §10), for host programs in C99 or C++.
 *
 * Link with -lkesto-devpath (pkg-config kesto-devpath, or the CMake target
 * Kesto::devpath of find_package(KestoDevpath)).
 *
 * Texts are UTF-8 in both directions. The conversions are those of the
 * `devpath to-text` and `devpath from-text` commands (with and without
 * --node): the same input gives the same bytes, and a refused input is
 * refused where they refuse it, at the same offset. The text the library
 * returns is exact; it is the "text" of `devpath to-text --json`. The tool's
 * plain output shows it on one line: there, every control character (Unicode
 * Cc), invisible format character (Cf) and U+2028, U+2029 is replaced by
 * U+FFFD. In both, a UTF-16 unit of a node that is not valid UTF-16 (an
 * unpaired surrogate) becomes U+FFFD. Callers that print a text on a
 * terminal make that choice themselves.
 *
 * Every function may be called from several threads at once: the library
 * keeps no state between calls, and its memory comes from malloc. Every result
 * it hands out is released with kesto_devpath_free.
 */
#ifndef KESTO_DEVPATH_H
#define KESTO_DEVPATH_H

#include <stddef.h>

#if defined(__GNUC__)
#define KESTO_DEVPATH_API __attribute__((visibility("default")))
#else
#define KESTO_DEVPATH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What each function returns. kesto_devpath_status_text names them. */
typedef enum {
  KESTO_DEVPATH_OK = 0,
  KESTO_DEVPATH_MALFORMED, /* binary: a node Length below 4 or past size, no end node */
  KESTO_DEVPATH_BAD_TEXT,  /* text: invalid UTF-8, a NUL, a node its parser refuses */
  KESTO_DEVPATH_TOO_LONG,  /* a text over 1,000,000 characters or a node over 65,535 bytes */
  KESTO_DEVPATH_NO_MEMORY,
  KESTO_DEVPATH_BAD_ARGUMENT /* a NULL pointer where one is needed, or an unknown flag */
} kesto_devpath_status;

/* Flags of the two rendering functions. */
#define KESTO_DEVPATH_DISPLAY_ONLY 1u /* the shorter display forms, e.g. Ata(0x0) */
#define KESTO_DEVPATH_SHORTCUTS 2u    /* names for known vendor GUIDs, e.g. VenVt100() */

/* What *fault_offset receives when the fault has no place in the input (and
 * on success). */
#define KESTO_DEVPATH_NO_OFFSET ((size_t)-1)

/*
 * Renders the binary device path at path, of size bytes, as text. The path
 * ends with the end-of-path node (7F FF 04 00), which must lie inside size;
 * bytes after it are not read, and nothing outside [path, path + size) is.
 * Nodes are written with "/" between them and "," between instances.
 *
 * On KESTO_DEVPATH_OK, *text is a NUL-terminated UTF-8 text that the caller
 * releases with kesto_devpath_free. Otherwise *text is NULL.
 *
 * KESTO_DEVPATH_MALFORMED: fewer than 4 bytes left for a node header, a node
 * Length below 4 or past size, or no end-of-path node inside size;
 * *fault_offset is the byte offset of the refused node (size for a missing end
 * node). path may be NULL only when size is 0 (which is MALFORMED).
 *
 * fault_offset may be NULL; when given it is always written.
 */
KESTO_DEVPATH_API kesto_devpath_status kesto_devpath_to_text(const void *path, size_t size,
                                                             unsigned flags, char **text,
                                                             size_t *fault_offset);

/*
 * Renders exactly one node, whose Length must equal size, as text. A Length
 * other than size is KESTO_DEVPATH_MALFORMED at offset 0. Otherwise as
 * kesto_devpath_to_text.
 */
KESTO_DEVPATH_API kesto_devpath_status kesto_devpath_node_to_text(const void *node, size_t size,
                                                                  unsigned flags, char **text,
                                                                  size_t *fault_offset);

/*
 * Builds the binary device path of a NUL-terminated UTF-8 text. Nodes are
 * separated by "/" and instances by "," (outside parentheses); node names are
 * case-sensitive, and a node text that is not NAME(PARAMETERS) of a known node
 * name becomes a file path node. An empty text gives the end-of-path node
 * alone.
 *
 * On KESTO_DEVPATH_OK, *path holds *size bytes, through the end-of-path node;
 * the caller releases it with kesto_devpath_free. Otherwise *path is NULL and
 * *size 0.
 *
 * KESTO_DEVPATH_BAD_TEXT: invalid UTF-8, or a node text its parser refuses;
 * KESTO_DEVPATH_TOO_LONG: a text over 1,000,000 characters, or a file path
 * node that would pass 65,535 bytes. *fault_offset is the byte offset in text
 * of the invalid UTF-8 or of the refused node text, and KESTO_DEVPATH_NO_OFFSET
 * for a text that is too long as a whole.
 *
 * fault_offset may be NULL; when given it is always written.
 */
KESTO_DEVPATH_API kesto_devpath_status kesto_devpath_from_text(const char *text, void **path,
                                                               size_t *size, size_t *fault_offset);

/*
 * Builds one node of a node text, without an end node: *size is the node's
 * Length. An empty text is KESTO_DEVPATH_BAD_TEXT. Otherwise as
 * kesto_devpath_from_text.
 */
KESTO_DEVPATH_API kesto_devpath_status kesto_devpath_node_from_text(const char *text, void **node,
                                                                    size_t *size,
                                                                    size_t *fault_offset);

/* Releases a result of this library; NULL is ignored. */
KESTO_DEVPATH_API void kesto_devpath_free(void *memory);

/*
 * A short English text of a status, e.g. "malformed device path": a static
 * text, never NULL. It takes any int, so a stored or foreign value is safe;
 * a value that is no kesto_devpath_status gives "unknown status".
 */
KESTO_DEVPATH_API const char *kesto_devpath_status_text(int status);

/* The library's version, e.g. "0.2.0": a static text. */
KESTO_DEVPATH_API const char *kesto_devpath_version(void);

#ifdef __cplusplus
}
#endif

#endif /* KESTO_DEVPATH_H */
