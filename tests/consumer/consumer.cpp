// A C++ program built against an installed kesto-devpath through
// find_package(KestoDevpath): a node both ways, and a refused input.
#include <kesto/devpath.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A single PCI node with no end node after it: the node functions take it this way, while the path
// functions need an end node.
const unsigned char kNode[] = {0x01, 0x01, 0x06, 0x00, 0x03, 0x1F};

int Fail(const char *What, kesto_devpath_status Status) {
  std::fprintf(stderr, "consumer.cpp: %s: %s\n", What, kesto_devpath_status_text(Status));
  return 1;
}

}  // namespace

int main() {
  char *Text = nullptr;
  size_t Offset = 0;
  kesto_devpath_status Status =
      kesto_devpath_node_to_text(kNode, sizeof kNode, KESTO_DEVPATH_DISPLAY_ONLY, &Text, &Offset);
  if (Status != KESTO_DEVPATH_OK) return Fail("node_to_text", Status);
  // Copied so that the library's buffer can be freed before the comparison, and the text used
  // again as input below.
  const std::string Rendered = Text;
  kesto_devpath_free(Text);
  if (Rendered != "Pci(0x1F,0x3)") return Fail("node_to_text text", Status);

  void *Node = nullptr;
  size_t Size = 0;
  Status = kesto_devpath_node_from_text(Rendered.c_str(), &Node, &Size, &Offset);
  // Size is compared before memcmp, which therefore never reads past either six-byte node.
  if (Status != KESTO_DEVPATH_OK || Size != sizeof kNode || std::memcmp(Node, kNode, Size) != 0) {
    return Fail("node_from_text", Status);
  }
  kesto_devpath_free(Node);

  // A node whose Length (3) is below 4.
  const unsigned char Short[] = {0x01, 0x01, 0x03, 0x00};
  Status = kesto_devpath_node_to_text(Short, sizeof Short, 0, &Text, &Offset);
  // Text still held the pointer freed above, so null here shows that a refused call clears its
  // output. The refused header is the first one, hence offset 0.
  if (Status != KESTO_DEVPATH_MALFORMED || Text != nullptr || Offset != 0) {
    return Fail("a short node", Status);
  }
  std::printf("consumer.cpp: kesto-devpath %s\n", kesto_devpath_version());
  return 0;
}
