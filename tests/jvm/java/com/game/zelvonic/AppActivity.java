package com.game.zelvonic;

import java.lang.ref.WeakReference;
import java.util.HashMap;
import java.util.Map;
import jvmtest.CallLog;

/**
 * Test stand-in of the activity class: every static method the bridge calls records itself
 * (name, descriptor, argument) and answers from the public fields.
 */
public final class AppActivity {
    public static String deviceId = "jvm-device";
    public static String idfa = "jvm-idfa";
    public static String versionName = "2.0.0";
    public static boolean adSdkReady = true;
    public static final Map<String, String> texts = new HashMap<>();
    /** The last device id answered or event name received, held weakly. */
    public static WeakReference<String> lastString = new WeakReference<>(null);
    /** The method of this name throws instead of answering. */
    public static String failing = "";

    private AppActivity() {}

    private static void record(String method, String descriptor, Object argument) {
        CallLog.record("AppActivity." + method + descriptor + (argument == null ? "" : " " + argument));
        if (failing.equals(method)) throw new IllegalStateException(method + " is down");
    }

    public static String getDeviceID() {
        record("getDeviceID", "()Ljava/lang/String;", null);
        if (deviceId == null) return null;
        String answer = new String(deviceId);
        lastString = new WeakReference<>(answer);
        return answer;
    }

    public static String getIdfa() {
        record("getIdfa", "()Ljava/lang/String;", null);
        return idfa;
    }

    public static String getAppVersionName() {
        record("getAppVersionName", "()Ljava/lang/String;", null);
        return versionName;
    }

    public static void share(int score) {
        record("share", "(I)V", score);
    }

    public static void submitScoreToLeaderBoard(int score) {
        record("submitScoreToLeaderBoard", "(I)V", score);
    }

    public static void showLeaderBoard() {
        record("showLeaderBoard", "()V", null);
    }

    public static void initAdSdk() {
        record("initAdSdk", "()V", null);
    }

    public static boolean isAdSdkReady() {
        record("isAdSdkReady", "()Z", null);
        return adSdkReady;
    }

    public static void logFireBaseEvent(String name) {
        record("logFireBaseEvent", "(Ljava/lang/String;)V", name);
        lastString = new WeakReference<>(name);
    }

    public static void logFacebookEvent(String name) {
        record("logFacebookEvent", "(Ljava/lang/String;)V", name);
    }

    public static String getText(String key) {
        record("getText", "(Ljava/lang/String;)Ljava/lang/String;", key);
        return texts.getOrDefault(key, "no text for " + key);
    }

    // Overloads the bridge must never reach: a call with the wrong descriptor would land here.
    public static void share(String text) {
        record("share", "(Ljava/lang/String;)V", text);
    }

    public static void share() {
        record("share", "()V", null);
    }

    public static void logFireBaseEvent(int code) {
        record("logFireBaseEvent", "(I)V", code);
    }

    public static String getText() {
        record("getText", "()Ljava/lang/String;", null);
        return "the overload without a key";
    }
}
