/*
 * Hands a return's picture to PictureUploadCopy, bounded by its longest side, and passes back its
 * result.
 */
#include "features/invoice/presentation/receipt/return_proof_photo.h"

#include "shared/services/picture_upload_copy.h"

namespace kivora {

std::optional<QByteArray> ReturnProofPhoto::prepare(const QByteArray& picture)
{
    return PictureUploadCopy::jpeg(picture, PictureUploadCopy::Bound::longestSide, kLongestSide);
}

} // namespace kivora
