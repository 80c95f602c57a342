// The program: it works on the machine folder named by WINEPREFIX (else ~/.wine).
#include "core/start_up.h"
#include "forms/hive_scrub_form.h"
#include "forms/initial_setup_form.h"
#include "forms/internet_update_form.h"
#include "forms/tutorial_form.h"
#include "forms/vexlo_form.h"

int main(int argc, char** argv) {
    // The windows are made by number; their factories are known before each run shows its first.
    return StartApplication(argc, argv, [] {
        RegisterVexloForm();
        RegisterHiveScrubForm();
        RegisterInternetUpdateForm();
        RegisterTutorialForm();
        RegisterInitialSetupForm();
    });
}
