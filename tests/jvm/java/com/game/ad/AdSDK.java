package com.game.ad;

import jvmtest.CallLog;

/**
 * Test stand-in of the advertisement class: the static methods the bridge calls record
 * themselves and answer from the public fields; the five natives are the game's callbacks.
 */
public final class AdSDK {
    public static boolean interstitialReady = false;
    public static boolean backgroundReady = false;
    public static boolean rewardedReady = false;

    private AdSDK() {}

    private static void record(String method, String descriptor, Object argument) {
        CallLog.record("AdSDK." + method + descriptor + (argument == null ? "" : " " + argument));
    }

    public static void showBanner(int kind) {
        record("showBanner", "(I)V", kind);
    }

    public static void showInterstitial(int kind) {
        record("showInterstitial", "(I)V", kind);
    }

    public static void showBackground(int kind) {
        record("showBackground", "(I)V", kind);
    }

    public static void showRewarded(int kind) {
        record("showRewarded", "(I)V", kind);
    }

    public static boolean isInterstitialReady() {
        record("isInterstitialReady", "()Z", null);
        return interstitialReady;
    }

    public static boolean isBackgroundReady() {
        record("isBackgroundReady", "()Z", null);
        return backgroundReady;
    }

    public static boolean isRewardedReady() {
        record("isRewardedReady", "()Z", null);
        return rewardedReady;
    }

    // Overloads the bridge must never reach.
    public static void showBanner() {
        record("showBanner", "()V", null);
    }

    public static void showRewarded(String placement) {
        record("showRewarded", "(Ljava/lang/String;)V", placement);
    }

    public static native void interstitialLoaded();

    public static native void adShowedToJni();

    public static native void adClickedToJni();

    public static native void rewardedClosed(int rewarded);

    public static native void interstitialClosed();
}
