#include "NetLogTool.h"

NetLogTool* NetLogTool::getInstance() {
    static NetLogTool* instance = new NetLogTool();
    return instance;
}

void NetLogTool::init() {}

// The reports and milestone counters arrive with the platform services.
void NetLogTool::onEventPlayRound() {}
void NetLogTool::onEventFinishedLevel() {}
void NetLogTool::onEventInterstitial() {}
void NetLogTool::adShowed() {}
void NetLogTool::adClicked() {}
