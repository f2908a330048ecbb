// The end-of-instance node separates the instances of a multi-instance path.
#include "devpath/to_text/node_formatters.h"

VOID EFIAPI NodeToTextEndInstance(TEXT_BUFFER *Text, const EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN,
                                  BOOLEAN) {
  TextBufferAppend(Text, u",");
}
