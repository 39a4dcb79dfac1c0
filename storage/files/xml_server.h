// TXMLServer: the XML store (store type 6, "XML"). Each stored value becomes
// one DATA element of a dated data document (root "QV_DATA"); each GOES
// quality text one DATA element of a dated quality document (root
// "QV_GOESQC"). Every element is written into its file before the call
// returns, in place before the root's end tag, so a document is whole on
// disk after every element and an append costs the same however long the
// document has grown. RTU quality texts and alarm values are not written.
//
// The store never takes `Lock`: it is used by one thread at a time.
#ifndef QV_STORAGE_FILES_XML_SERVER_H_
#define QV_STORAGE_FILES_XML_SERVER_H_

#include <string>
#include <vector>

#include "storage/files/day_file.h"
#include "storage/files/xml_data_element.h"
#include "storage/files/xml_document.h"
#include "storage/files/xml_document_set.h"
#include "storage/reading_text_store.h"

namespace qv {

class TXMLServer : public TReadingTextStore {
 public:
  // Data documents open at a time under FileNameMode 1 to 3 (one per
  // station); the least recently written is closed beyond that.
  static constexpr size_t kMaxOpenDataDocs = 32;

  // Both documents start closed. Existing documents are checked with
  // `check`; null takes the context's XML check.
  TXMLServer(const TRuraDodudGroupSetup& setup, TStorageContextPtr context,
             const IXmlDocumentCheck* check = nullptr);
  // Closes both documents.
  ~TXMLServer() override;

  // `Connected`, set by Connect.
  bool IsConnected() override;
  // The default extension of both document names.
  void SetFileExtension(const std::string& Extension) override;
  // Closes both documents and builds their dated names: the data document
  // from `LogFolder` and `FileNamePicture`, the quality document from the
  // GOES quality log's folder and picture with the extension ".XML" (this
  // store's own copy: other stores keep the shared picture).
  void Prepare() override;
  // Copies the selections, clears ErrorText, sets `Connected`; true.
  bool Connect(const std::string& AppName, std::string& ErrorText) override;
  // The data documents (station names of FileNameMode, packed) and the GOES
  // quality document under the picture Prepare gives it.
  std::vector<TWrittenFiles> WrittenFiles() const override;
  // Closes the data documents, then the quality document; false when any
  // could not be flushed and closed.
  bool Disconnect() override;
  // Deletes the named document (completed with `LogFolder` when it has no
  // folder) when it exists and Disconnect succeeds; else false.
  bool RemoveFile(const std::string& FileName, bool DeleteIt) override;
  // Whether the named document (completed with `LogFolder`) exists.
  bool ObjectExists(const std::string& Name) override;

  // Appends a DATA element to the data document (the station's own under
  // FileNameMode 1 to 3); a new period of the picture first closes every
  // document. True without a word when paused or filtered out; message 624
  // (and all documents closed) when the document cannot be loaded or
  // written; message 611 when the time tag does not read. A reading the
  // filter cannot decide gives message 661 and false.
  bool StoreDataValue(const std::string& Station, const std::string& Sensor,
                      const std::string& DataType, const std::string& TimeTag,
                      const std::string& Value, bool IsText, std::string& InfoText,
                      std::string& ErrorText) override;
  // Appends the 17 elements of the GOES quality record; message 613 when
  // the time does not read or the document cannot be loaded or written.
  bool StoreGoesQuality(const std::string& Station, const std::string& DataType,
                        const std::string& TimeTag, const std::string& QualityText,
                        std::string& InfoText, std::string& ErrorText) override;
  // Clears both texts; true.
  bool UpdateLastUpdate(const std::string& Station, TimeValue Time, std::string& InfoText,
                        std::string& ErrorText) override;

  // Deletes the option's own data documents (ExpiredDatedFiles: its dated
  // names, with any station under its FileNameMode) whose date is more than
  // `KeepDays` days before today, with the log store's texts; nothing when
  // `KeepDays` is below 1.
  bool PurgeOldData(std::string& InfoText, std::string& ErrorText) override;

  // State for callers and tests.
  bool DataDocOpen() const { return DataDocs.OpenCount() > 0; }
  size_t DataDocsOpen() const { return DataDocs.OpenCount(); }
  bool GoesDocOpen() const { return GoesDoc.IsOpen(); }
  // The names under which the documents were last opened.
  const std::string& DataDocFileName() const { return DataDocFile; }
  const std::string& GoesDocFileName() const { return GoesDoc.FileName(); }
  const std::string& GetExtension() const { return Extension; }
  // The quality document's picture after Prepare ("QLyymmdd.XML").
  const std::string& GoesDocPicture() const { return GoesPicture; }

 private:
  // The data document of `station` for time `T`, opened when need be.
  TXmlDocument* DataDocFor(TimeValue T, const std::string& station, std::string& info,
                           std::string& error);
  // Makes the quality document the open one for time `T`.
  bool LoadGoesDocFor(TimeValue T, std::string& info, std::string& error);
  const IXmlDocumentCheck* Check() const;

  TDayFile DataDocName;
  TXmlDocumentSet DataDocs{"QV_DATA", kMaxOpenDataDocs};
  std::string DataDocFile;     // the name of the last value's document
  std::string DataDocStation;  // the station DataDocFile was made for
  TDayFile GoesDocName;
  TXmlDocument GoesDoc{"QV_GOESQC"};
  std::string GoesPicture;
  bool Connected = false;
  std::string Extension;
  const IXmlDocumentCheck* Check_;
  std::string Element;  // the quality element being built, kept for its capacity
  TXmlDataElement DataElement;
  // The reading's tag as the filter leaves it, kept for its capacity.
  std::string TagBuffer;
};

// Registers TXMLServer for store type 6.
void RegisterXMLServer();

}  // namespace qv

#endif  // QV_STORAGE_FILES_XML_SERVER_H_
