/*
 * Compares each rectangle with the last one kept and stays silent when all four numbers match. A
 * reset stores zeros, so the next rectangle is reported unless it is all zeros itself.
 */
#include "render/ViewPortReport.h"

#include "TavlaCallbackInterface.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

int g_lastViewPort[4] = {0, 0, 0, 0};

}  // namespace

void cbViewPort(int x, int y, int width, int height) {
  if (g_lastViewPort[0] == x && g_lastViewPort[1] == y && g_lastViewPort[2] == width &&
      g_lastViewPort[3] == height)
    return;
  if (auto onViewPort = g_tavlacbInterface.onViewPort) {
    TAVLA_LOG(kLogInfo, "[APICALL] onViewPort=%p, onViewPort(%d,%d,%d,%d)", reinterpret_cast<void*>(onViewPort), x,
              y, width, height);
    onViewPort(x, y, width, height);
  }
  // Stored even without a callback, so a host that sets one later hears nothing until the
  // rectangle changes or is reset.
  g_lastViewPort[0] = x;
  g_lastViewPort[1] = y;
  g_lastViewPort[2] = width;
  g_lastViewPort[3] = height;
}

void ResetViewPortReport() {
  for (int& v : g_lastViewPort) v = 0;
}

}  // namespace tavla
