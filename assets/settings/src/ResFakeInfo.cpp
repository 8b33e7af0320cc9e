/*
 * Lists the fields of the base records for version files, folders and bundle entries, pairing
 * members with text names. The tables are built on first use and then shared, so the returned
 * references stay valid.
 */
#include "assets/ResFakeInfo.h"

namespace BrindleCore::Asset {

const engine::RecordType& BaseVersionFileItem::Fields() {
  using engine::Field;
  using C = BaseVersionFileItem;
  static const engine::RecordType type = engine::Record<C>(
      "BaseVersionFileItem", {Field<&C::batchName>("batchName"), Field<&C::sourcePath>("sourcePath"),
                              Field<&C::targetPath>("targetPath"), Field<&C::md5>("md5"),
                              Field<&C::versionCode>("versionCode")});
  return type;
}

const engine::RecordType& BaseFolderInfo::Fields() {
  using engine::Field;
  using C = BaseFolderInfo;
  static const engine::RecordType type =
      engine::Record<C>("BaseFolderInfo", {Field<&C::Path>("Path"), Field<&C::InInitialPacket>("InInitialPacket")});
  return type;
}

const std::vector<engine::FieldInfo>& BaseResFakeInfo::BaseFields() {
  using engine::Field;
  using C = BaseResFakeInfo;
  static const engine::RecordType type = engine::Record<C>(
      "BaseResFakeInfo",
      {Field<&C::DownloadABPath>("DownloadABPath"), Field<&C::LocalABPath>("LocalABPath"),
       Field<&C::InInitialPacket>("InInitialPacket"), Field<&C::VersionCode>("VersionCode"), Field<&C::Md5>("Md5"),
       Field<&C::Md5Ios>("Md5Ios"), Field<&C::TargetPath>("TargetPath"),
       Field<&C::DependenciesBundleNames>("DependenciesBundleNames")});
  // Hands out the field list instead of the record type, so that a derived entry can register the
  // same fields under its own type name, as RoomResFakeInfo and KettleworkGameFakeInfo do.
  return type.Fields();
}

}  // namespace BrindleCore::Asset
