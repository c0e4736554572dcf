#pragma once
// Step states and result codes of the router conversation.
namespace orva::upnp {

// Step states.
inline constexpr int kStateSearching = 11;
inline constexpr int kStateDeviceAnswered = 12;
inline constexpr int kStateDescHeader = 21;
inline constexpr int kStateDescBody = 22;
inline constexpr int kStateReady = 31;  // also: the last call succeeded
inline constexpr int kStateSoapHeader = 32;
inline constexpr int kStateSoapBody = 33;
inline constexpr int kStateSoapError = 39;

// Device types: which connection service the router offers.
inline constexpr int kDeviceWanIp = 11;
inline constexpr int kDeviceWanPpp = 12;

// Result codes.
inline constexpr int kOk = 0;
inline constexpr int kNoLocalAddress = 1001;
inline constexpr int kDiscoveryFailed = 1002;
inline constexpr int kDescriptionNotRead = 1003;
inline constexpr int kNoMappingToDelete = 1004;
inline constexpr int kUnexpectedError = 1999;
inline constexpr int kNoSsdpAnswer = 20101;
inline constexpr int kConnectFailed = 20201;
inline constexpr int kDescriptionIncomplete = 20301;
inline constexpr int kSoapFailed = 20401;

}  // namespace orva::upnp
