// Ends what ThirdPartyWarningsOff.h began.
#pragma GCC diagnostic pop
