// Hostile binary message files: reading never crashes, hangs or grows without bound, the text
// layout of what was read never fails, and a file that reads completely writes back to bytes
// that read to the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "binary_form.h"
#include "message_content.h"
#include "message_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zlmsg::TreeKey root;
  zlmsg::ReadStatus s = zlmsg::ReadBinary(data, size, root);
  zlmsg::MessageContent m;
  zlmsg::TreeSource src(root);
  zlmsg::ReadMessageContent(src, m);
  std::string text = zlmsg::MessageAsText(m);  // reflow of hostile body and link texts
  if (!m.subject.empty() && text.compare(0, m.subject.size(), m.subject) != 0) std::abort();
  if (s == zlmsg::ReadStatus::kOk) {
    std::vector<uint8_t> again = zlmsg::WriteBinary(root);
    zlmsg::TreeKey back;
    if (zlmsg::ReadBinary(again.data(), again.size(), back) != zlmsg::ReadStatus::kOk) std::abort();
    if (zlmsg::WriteBinary(back) != again) std::abort();
  }
  return 0;
}
