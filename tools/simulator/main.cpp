// PLACEHOLDER: the simulator opens a pseudo-terminal and plays a device.
int main() { return 0; }
