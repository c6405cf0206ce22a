#include "Utility/QuvNetworkListManager.h"

#include "QorClient/QorClient.h"
#include "Utility/SdkLog.h"
#include "client/ClientQor.h"

namespace quvsdk {
namespace {

constexpr int32_t kNetworkNone = 0;
constexpr int32_t kNetworkLan = 5;
constexpr int32_t kReasonConnecting = 100;
constexpr int32_t kReasonConnected = 200;

}  // namespace

HRESULT QuvNetworkListManagerEvent::QueryInterface(const GUID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_INetworkListManagerEvents) {
    *object = static_cast<INetworkListManagerEvents*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

unsigned long QuvNetworkListManagerEvent::AddRef() {
  static constexpr const char* kName = "quvsdk::QuvNetworkListManagerEvent::AddRef";
  WriteSdkLog(__LINE__, "%s, before m_ref=%ld", kName, m_ref.load());
  const long result = ++m_ref;
  WriteSdkLog(__LINE__, "%s, end Result=%ld,m_ref=%ld", kName, result, m_ref.load());
  return static_cast<unsigned long>(result);
}

unsigned long QuvNetworkListManagerEvent::Release() {
  static constexpr const char* kName = "quvsdk::QuvNetworkListManagerEvent::Release";
  WriteSdkLog(__LINE__, "%s, before m_ref=%ld", kName, m_ref.load());
  const long result = --m_ref;
  WriteSdkLog(__LINE__, "%s, end Result=%ld,m_ref=%ld", kName, result, m_ref.load());
  return static_cast<unsigned long>(result);
}

int QuvNetworkListManagerEvent::ConnectivityLevel(DWORD connectivity) {
  if (connectivity & NLM_CONNECTIVITY_IPV4_INTERNET) return 3;
  if (connectivity & NLM_CONNECTIVITY_IPV4_LOCALNETWORK) return 2;
  if (connectivity & NLM_CONNECTIVITY_IPV4_SUBNET) return 1;
  if (connectivity != 0) return -1;
  return 0;
}

HRESULT QuvNetworkListManagerEvent::ConnectivityChanged(NLM_CONNECTIVITY newConnectivity) {
  const int level = ConnectivityLevel(newConnectivity);
  const int32_t loginReason = g_nLoginReason.load();
  WriteSdkLog(__LINE__, "%s, newConnectivity=0x%08x,bConected=%d,g_nLoginReason=%d",
              "quvsdk::QuvNetworkListManagerEvent::ConnectivityChanged", static_cast<unsigned>(newConnectivity),
              level, loginReason);
  if (level > 0 && loginReason > kReasonConnecting) {
    setNetworkType(kNetworkLan, 0, nullptr, nullptr, true);
  } else if (level == 0 && loginReason == kReasonConnected) {
    setNetworkType(kNetworkNone, 0, nullptr, nullptr, false);
  }
  return S_OK;
}

QuvNetworkListManager::~QuvNetworkListManager() {
  uninit();
  delete m_pSink;
}

void QuvNetworkListManager::init() {
  static constexpr const char* kName = "quvsdk::QuvNetworkListManager::init";
  m_comInitialized = CoInitialize(nullptr) == S_OK;
  HRESULT result = CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_IUnknown,
                                    reinterpret_cast<void**>(&m_pUnknown));
  WriteSdkLog(__LINE__, "      %s CoCreateInstance, Result=%ld", kName, result);
  if (result != S_OK) return;
  result = m_pUnknown->QueryInterface(IID_INetworkListManager, reinterpret_cast<void**>(&m_pNetworkListManager));
  WriteSdkLog(__LINE__, "      %s pUnknown->QueryInterface, Result=%ld", kName, result);
  if (result != S_OK) return;
  result = m_pNetworkListManager->QueryInterface(IID_IConnectionPointContainer,
                                                 reinterpret_cast<void**>(&m_pCPContainer));
  WriteSdkLog(__LINE__, "      %s pNetworkListManager->QueryInterface, Result=%ld", kName, result);
  if (result != S_OK) return;
  result = m_pCPContainer->FindConnectionPoint(IID_INetworkListManagerEvents, &m_pConnectPoint);
  WriteSdkLog(__LINE__, "      %s pCPContainer->FindConnectionPoint, Result=%ld", kName, result);
  if (result != S_OK) return;
  if (m_pSink == nullptr) m_pSink = new QuvNetworkListManagerEvent;
  result = m_pConnectPoint->Advise(m_pSink, &m_dwCookie);
  WriteSdkLog(__LINE__, "      %s pConnectPoint->Advise, Result=%ld", kName, result);
  if (result != S_OK) m_dwCookie = 0;
}

void QuvNetworkListManager::uninit() {
  if (m_pConnectPoint != nullptr) {
    if (m_dwCookie != 0) m_pConnectPoint->Unadvise(m_dwCookie);
    m_dwCookie = 0;
    m_pConnectPoint->Release();
    m_pConnectPoint = nullptr;
  }
  if (m_pCPContainer != nullptr) {
    m_pCPContainer->Release();
    m_pCPContainer = nullptr;
  }
  if (m_pNetworkListManager != nullptr) {
    m_pNetworkListManager->Release();
    m_pNetworkListManager = nullptr;
  }
  if (m_pUnknown != nullptr) {
    m_pUnknown->Release();
    m_pUnknown = nullptr;
  }
  if (m_comInitialized) {
    CoUninitialize();
    m_comInitialized = false;
  }
}

}  // namespace quvsdk
