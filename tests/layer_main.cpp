// Links one layer whole, so that a reference to a layer above it fails to link.
int main() { return 0; }
