// A pressable image button: normal, pressed and disabled images (files or sprite frames),
// an optional title label, a zoom while pressed and a handler for a touch that began on the
// button and ended on it. Owned by its parent; the touch listener it puts on the Director's
// TouchDispatcher while it is in the running scene refers to it without owning it.
//
// The button takes a touch only when it is enabled, running, visible through all its
// ancestors and the point lies inside its content box (in its node space). The content size
// follows the normal image unless setContentSize fixes it; images are centred in the box.
#pragma once

#include <functional>
#include <string>

#include "Label.h"
#include "Node.h"
#include "Sprite.h"
#include "TouchListener.h"

namespace engine {

class Button : public Node {
  public:
    using TouchEndedHandler = std::function<void(Button*)>;

    static Ptr<Button> create();
    // Empty names leave that image out (pressed and disabled then show the normal one).
    static Ptr<Button> create(const std::string& normalImage, const std::string& pressedImage = "",
                              const std::string& disabledImage = "",
                              ImageSource source = ImageSource::File);
    Button();
    ~Button() override;

    void loadTextures(const std::string& normalImage, const std::string& pressedImage,
                      const std::string& disabledImage, ImageSource source = ImageSource::File);
    // Re-initialises the normal image; the content size follows it. A missing image is logged
    // and leaves that state without an image.
    void loadTextureNormal(const std::string& image, ImageSource source = ImageSource::File);
    void loadTexturePressed(const std::string& image, ImageSource source = ImageSource::File);
    void loadTextureDisabled(const std::string& image, ImageSource source = ImageSource::File);
    Sprite* getNormalRenderer() const { return normalImage.get(); }
    Sprite* getPressedRenderer() const { return pressedImage.get(); }
    Sprite* getDisabledRenderer() const { return disabledImage.get(); }

    // While pressed the shown image is scaled by the zoom scale (default 1.1); back on release.
    void setPressedActionEnabled(bool value);
    bool isPressedActionEnabled() const { return isPressedActionOn; }
    void setZoomScale(float scale);
    float getZoomScale() const { return zoomScale; }

    void setEnabled(bool value);
    bool isEnabled() const { return isEnabledFlag; }
    bool isHighlighted() const { return isPressed; }  // a touch that began on it is inside it
    void setSwallowTouches(bool value);

    void setTouchEndedHandler(TouchEndedHandler handler) { touchEnded = std::move(handler); }
    // Runs the touch-end handler now, as a finished press would (headless runners use it).
    void fireTouchEnded();

    // Title text, centred on the button (a Label child made on first use).
    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleFontName(const std::string& fontName);
    void setTitleFontSize(float size);
    void setTitleColor(Color3B value);
    Label* getTitleLabel() const { return title.get(); }

    // Fixes the touch box; the images stay their own size, centred.
    void setContentSize(Size size) override;
    void onEnter() override;
    void onExit() override;

  private:
    Ptr<Sprite> loadImage(Ptr<Sprite> current, const std::string& image, ImageSource source,
                          const char* what);
    void layoutChildren();
    void updateShownImage();
    bool hitTest(Vec2 worldPoint) const;
    void setPressed(bool value);

    Ptr<Sprite> normalImage;
    Ptr<Sprite> pressedImage;
    Ptr<Sprite> disabledImage;
    Ptr<Label> title;
    Ptr<TouchListener> listener;
    TouchEndedHandler touchEnded;
    float zoomScale = 1.1f;
    bool isPressedActionOn = false;
    bool isEnabledFlag = true;
    bool isPressed = false;
    bool hasFixedSize = false;
};

}  // namespace engine
