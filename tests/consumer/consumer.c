/* A C99 program built against an installed kesto-devpath through pkg-config:
 * a path both ways, and two refused inputs. */
#include <kesto/devpath.h>
#include <stdio.h>
#include <string.h>

/* Three nodes, each with its length in its bytes 2 and 3, low byte first: 12 bytes at offset 0, 6
   at offset 12 and the 4-byte end node at 18, 22 in all. The PCI node stores function 3 before
   device 0x1F, the reverse of the text. */
static const unsigned char kPath[] = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A,
                                      0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x06, 0x00,
                                      0x03, 0x1F, 0x7F, 0xFF, 0x04, 0x00};
static const char kText[] = "PciRoot(0x0)/Pci(0x1F,0x3)";

static int Fail(const char *What, kesto_devpath_status Status) {
  fprintf(stderr, "consumer.c: %s: %s\n", What, kesto_devpath_status_text(Status));
  return 1;
}

int main(void) {
  char *text = NULL;
  void *path = NULL;
  size_t size = 0;
  size_t offset = 0;
  kesto_devpath_status status = kesto_devpath_to_text(kPath, sizeof kPath, 0, &text, &offset);
  /* The status is tested first, so strcmp runs only after a successful conversion. */
  if (status != KESTO_DEVPATH_OK || strcmp(text, kText) != 0) return Fail("to_text", status);
  kesto_devpath_free(text);

  status = kesto_devpath_from_text(kText, &path, &size, &offset);
  if (status != KESTO_DEVPATH_OK || size != sizeof kPath || memcmp(path, kPath, size) != 0) {
    return Fail("from_text", status);
  }
  kesto_devpath_free(path);

  /* The end node lies past the size. */
  status = kesto_devpath_to_text(kPath, sizeof kPath - 1, 0, &text, &offset);
  /* Of the 21 bytes given, 3 remain at offset 18, too few for a header. text still held the freed
     pointer, so NULL shows the call cleared it. */
  if (status != KESTO_DEVPATH_MALFORMED || text != NULL || offset != 18) {
    return Fail("a cut path", status);
  }
  status = kesto_devpath_from_text("Pci(0x1F,\xFF)", &path, &size, &offset);
  /* "Pci(0x1F," is nine bytes long, so offset 9 is the bad byte itself, not the start of its node. */
  if (status != KESTO_DEVPATH_BAD_TEXT || path != NULL || offset != 9) {
    return Fail("invalid UTF-8", status);
  }
  printf("consumer.c: kesto-devpath %s\n", kesto_devpath_version());
  return 0;
}
