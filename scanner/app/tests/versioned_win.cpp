// A program that only carries a version resource: the resident monitor as the support window
// reads it.
int main() {
  return 0;
}
