// Device descriptions and SOAP answers from a router: element values, with
// and without a start text.
#include <cstddef>
#include <cstdint>

#include "client/upnp/upnp_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (const char* name : {"friendlyname", "modelname", "errorcode", "newexternalport", "newportmappingdescription"})
    (void)orva::upnp::ElementValue(body, name);
  (void)orva::upnp::ElementValue(body, "controlurl", "WANIPConnection");
  (void)orva::upnp::ElementValue(body, "controlurl", "WANPPPConnection");
  return 0;
}
