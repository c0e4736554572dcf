#pragma once
// The nine tray pictures, drawn at any size: a round badge whose colour and
// sign tell the connection state.
#include <QIcon>
#include <QImage>

namespace orva::shell {

// Picture `index` (0-8, see TrayPicture) at `size` x `size` pixels; a null
// image for any other index.
QImage DrawTrayPicture(int index, int size);
// The picture at the sizes trays ask for (16, 22, 24, 32, 48); a null icon
// for an index outside 0-8.
QIcon TrayPictureIcon(int index);

}  // namespace orva::shell
