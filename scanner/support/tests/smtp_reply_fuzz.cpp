// Server replies are outside input: the dialogue must end a request or wait, never misbehave.
#include <cstddef>
#include <cstdint>

#include "smtp_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  support::TSmtpProtocol p;
  p.BeginOpen("fuzz");
  size_t half = size / 2;
  p.Received(reinterpret_cast<const char*>(data), half);
  if (!p.busy()) p.BeginMail("a@b", {"c@d", "e@f"}, "x\r\n.\r\n");
  p.Received(reinterpret_cast<const char*>(data) + half, size - half);
  p.Closed();
  return 0;
}
