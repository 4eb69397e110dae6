package jvmtest;

import java.util.ArrayList;
import java.util.List;

/** What the stand-in platform classes were asked, in order, as "AdSDK.showBanner(I)V 1". */
public final class CallLog {
    private static final List<String> calls = new ArrayList<>();

    private CallLog() {}

    public static synchronized void record(String call) {
        calls.add(call);
    }

    /** The calls since the last take. */
    public static synchronized List<String> take() {
        List<String> taken = new ArrayList<>(calls);
        calls.clear();
        return taken;
    }
}
