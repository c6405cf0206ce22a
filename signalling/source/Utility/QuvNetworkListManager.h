// The SDK's connectivity listener: a sink advised at the system's
// network-list manager that switches the SDK's network type when the
// connection comes back (LAN) or goes (none). One instance exists while the
// SDK is initialised; the sink is called on the manager's reporting thread.
#pragma once

#include <atomic>

#include "win32/netlist.h"

namespace quvsdk {

class QuvNetworkListManagerEvent final : public INetworkListManagerEvents {
 public:
  QuvNetworkListManagerEvent() = default;
  QuvNetworkListManagerEvent(const QuvNetworkListManagerEvent&) = delete;
  QuvNetworkListManagerEvent& operator=(const QuvNetworkListManagerEvent&) = delete;
  ~QuvNetworkListManagerEvent() = default;

  // Answers IUnknown and INetworkListManagerEvents with itself, without a
  // reference; its owner deletes it, never Release.
  HRESULT QueryInterface(const GUID& iid, void** object) override;
  unsigned long AddRef() override;
  unsigned long Release() override;
  HRESULT ConnectivityChanged(NLM_CONNECTIVITY newConnectivity) override;

  // The level of a set of connectivity flags: 3 IPv4 internet, 2 IPv4
  // local network, 1 IPv4 subnet, -1 any other flag, 0 none.
  static int ConnectivityLevel(DWORD connectivity);

 private:
  std::atomic<long> m_ref{1};
};

class QuvNetworkListManager {
 public:
  QuvNetworkListManager() = default;
  QuvNetworkListManager(const QuvNetworkListManager&) = delete;
  QuvNetworkListManager& operator=(const QuvNetworkListManager&) = delete;
  ~QuvNetworkListManager();

  // Each step logs its result; the first failing one leaves the listener
  // inactive.
  void init();
  void uninit();

 private:
  IUnknown* m_pUnknown = nullptr;
  INetworkListManager* m_pNetworkListManager = nullptr;
  IConnectionPointContainer* m_pCPContainer = nullptr;
  IConnectionPoint* m_pConnectPoint = nullptr;
  DWORD m_dwCookie = 0;
  QuvNetworkListManagerEvent* m_pSink = nullptr;
  bool m_comInitialized = false;
};

}  // namespace quvsdk
