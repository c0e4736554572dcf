// Search answers and HTTP answer headers from a router: header end, header
// values, length values, and the description URL split.
#include <cstddef>
#include <cstdint>

#include "client/upnp/upnp_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray buffer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // Cut header after header off the buffer, as the search does.
  for (qsizetype end = orva::upnp::HeaderEnd(buffer); end >= 0; end = orva::upnp::HeaderEnd(buffer)) {
    const QByteArray header = buffer.left(end);
    buffer.remove(0, end);
    const QByteArray location = orva::upnp::HeaderValue(header, "Location");
    const orva::upnp::DeviceUrl url = orva::upnp::SplitUrl(location);
    (void)orva::upnp::DescriptionRequest(url);
    (void)orva::upnp::LengthValue(orva::upnp::HeaderValue(header, "Content-length"));
  }
  (void)orva::upnp::HeaderValue(buffer, "ST");
  return 0;
}
