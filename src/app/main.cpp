// The program: it works on the machine folder named by WINEPREFIX (else ~/.wine).
#include "core/start_up.h"

int main(int argc, char** argv) {
    return StartApplication(argc, argv);
}
