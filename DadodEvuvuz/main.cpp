// vidav-bridge: run by an agent's hook once per event. It must never fail its agent.
#include "DadodEvuvuz/HookMode.h"

int main(int argc, char** argv) {
    return vidav::runBridge(argc, argv);
}
