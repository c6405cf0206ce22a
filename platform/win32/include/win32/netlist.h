#pragma once
// The network-list manager: its connectivity and the connection point that
// reports connectivity changes to advised sinks.
//
// Changes come from the system's routing notices (netlink: an IPv4 default
// route is IPv4 internet, an IPv4 address on an interface other than
// loopback a local network, an IPv6 default route IPv6 internet), watched
// by one thread while any sink is advised, or from NotifyConnectivityChanged
// (qor::win32 below), which tests drive. The notices and the tables are
// those of the thread that advised the first sink (a thread may have a
// network namespace of its own), and every change after that advise is
// reported. Sinks are called on the watcher's thread, or on the caller's.

#include "win32/coreaudio.h"

enum NLM_CONNECTIVITY : DWORD {
  NLM_CONNECTIVITY_DISCONNECTED = 0,
  NLM_CONNECTIVITY_IPV4_NOTRAFFIC = 0x1,
  NLM_CONNECTIVITY_IPV6_NOTRAFFIC = 0x2,
  NLM_CONNECTIVITY_IPV4_SUBNET = 0x10,
  NLM_CONNECTIVITY_IPV4_LOCALNETWORK = 0x20,
  NLM_CONNECTIVITY_IPV4_INTERNET = 0x40,
  NLM_CONNECTIVITY_IPV6_SUBNET = 0x100,
  NLM_CONNECTIVITY_IPV6_LOCALNETWORK = 0x200,
  NLM_CONNECTIVITY_IPV6_INTERNET = 0x400,
};

constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200L);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202L);

extern const GUID CLSID_NetworkListManager;
extern const GUID IID_INetworkListManager;
extern const GUID IID_INetworkListManagerEvents;
extern const GUID IID_IConnectionPointContainer;
extern const GUID IID_IConnectionPoint;

using VARIANT_BOOL = short;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct INetworkListManager : IUnknown {
  virtual HRESULT GetConnectivity(NLM_CONNECTIVITY* connectivity) = 0;
  // Connected to any network (a local one counts).
  virtual HRESULT get_IsConnected(VARIANT_BOOL* connected) = 0;

 protected:
  ~INetworkListManager() = default;
};

struct INetworkListManagerEvents : IUnknown {
  virtual HRESULT ConnectivityChanged(NLM_CONNECTIVITY newConnectivity) = 0;

 protected:
  ~INetworkListManagerEvents() = default;
};

struct IConnectionPoint : IUnknown {
  // The sink must answer IID_INetworkListManagerEvents; it is held (one
  // reference) until Unadvise.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT FindConnectionPoint(const GUID& iid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

namespace qor::win32 {
// Creates the manager for CoCreateInstance.
HRESULT CreateNetworkListManager(const GUID& iid, void** object);
// Reports a connectivity change to every advised sink, on this thread.
void NotifyConnectivityChanged(DWORD connectivity);
// While false, no watcher thread is started for new sinks (tests feed
// changes themselves); true at start.
void SetSystemConnectivityWatch(bool enabled);
// Sinks advised now.
std::size_t AdvisedSinkCount();
// The connectivity the manager reads from now on, instead of the system's
// (null: the system's again).
void SetConnectivityForTesting(const DWORD* connectivity);
}  // namespace qor::win32
