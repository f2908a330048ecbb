/* Runs the C interface over inputs read from standard input, one a line, so
 * that the Python tests can hold kesto.devpath to the same results:
 *   T FLAGS NODE HEX   kesto_devpath_(node_)to_text of the bytes HEX
 *   F NODE HEX         kesto_devpath_(node_)from_text of the UTF-8 text HEX
 * Each line gives "STATUS OFFSET RESULT": the offset -1 for none, the result
 * in hex (the text's UTF-8 bytes, or the binary), "-" when there is none. */
#include <kesto/devpath.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static size_t FromHex(const char *Digits, unsigned char *Out) {
  size_t Size = 0;
  while (Digits[0] != '\0' && Digits[1] != '\0') {
    unsigned Byte = 0;
    if (sscanf(Digits, "%2x", &Byte) != 1) break;
    Out[Size++] = (unsigned char)Byte;
    Digits += 2;
  }
  return Size;
}

static void PrintResult(kesto_devpath_status Status, size_t Offset, const unsigned char *Bytes,
                        size_t Size) {
  size_t Index;
  if (Offset == KESTO_DEVPATH_NO_OFFSET) {
    printf("%d -1 ", (int)Status);
  } else {
    printf("%d %zu ", (int)Status, Offset);
  }
  if (Bytes == NULL) {
    fputs("-", stdout);
  }
  for (Index = 0; Bytes != NULL && Index < Size; ++Index) printf("%02X", Bytes[Index]);
  putchar('\n');
}

int main(void) {
  static char Line[1 << 22];
  static unsigned char Input[(1 << 21) + 1];
  while (fgets(Line, sizeof Line, stdin) != NULL) {
    char Kind = 0;
    unsigned Flags = 0;
    int Node = 0;
    int Used = 0;
    size_t Offset = 0;
    Line[strcspn(Line, "\n")] = '\0';
    if (sscanf(Line, "T %u %d %n", &Flags, &Node, &Used) == 2) {
      Kind = 'T';
    } else if (sscanf(Line, "F %d %n", &Node, &Used) == 1) {
      Kind = 'F';
    } else {
      fprintf(stderr, "capi_driver: bad line '%s'\n", Line);
      return 2;
    }
    size_t Size = FromHex(Line + Used, Input);
    if (Kind == 'T') {
      char *Text = NULL;
      kesto_devpath_status Status =
          Node ? kesto_devpath_node_to_text(Input, Size, Flags, &Text, &Offset)
               : kesto_devpath_to_text(Input, Size, Flags, &Text, &Offset);
      PrintResult(Status, Offset, (const unsigned char *)Text, Text ? strlen(Text) : 0);
      kesto_devpath_free(Text);
    } else {
      void *Path = NULL;
      size_t PathSize = 0;
      Input[Size] = '\0';
      kesto_devpath_status Status =
          Node ? kesto_devpath_node_from_text((const char *)Input, &Path, &PathSize, &Offset)
               : kesto_devpath_from_text((const char *)Input, &Path, &PathSize, &Offset);
      PrintResult(Status, Offset, Path, PathSize);
      kesto_devpath_free(Path);
    }
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
