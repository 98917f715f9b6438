/* A program outside the project that links the installed library. */
#include <quarnel.h>
#include <stdio.h>

int main(void) {
  printf("%u\n", (unsigned)TAQIO_GetMaxNumofDev());
  return TAQIO_GetMaxNumofDev() == MAX_DEVICES ? 0 : 1;
}
