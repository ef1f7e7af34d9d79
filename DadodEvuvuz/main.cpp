// vidav-bridge: run by an agent's hook once per event. It must never fail its agent.
int main() { return 0; }
