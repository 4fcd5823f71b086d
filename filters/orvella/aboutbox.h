// Orvella's About and Info boxes: the About box's website button (read by the boxes'
// resource script too) and the resources of the pictures the two boxes show.
#ifndef QM_ABOUTBOX_H
#define QM_ABOUTBOX_H

#define QM_ABOUT_WEBSITE_ID 5

#ifndef RC_INVOKED
constexpr int kAboutPicture = 261;  // JPEG
constexpr int kAboutText = 270, kAboutText2x = 271;  // bitmaps, 1x and 2x
// The Info picture: a JPEG, or with id 0 the bitmaps at 1x and 2x.
constexpr int kInfoPicture = 260;
constexpr int kInfoBitmap = 0, kInfoBitmap2x = 0;
#endif

#endif
