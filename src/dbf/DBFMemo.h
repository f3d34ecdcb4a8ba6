#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class TDBFDBase;
class TDBFFile;

// A memo file: fixed-size blocks after a header that holds the next free block. Values are only
// appended; a changed value gets new blocks. TDBFMemoFile itself is the dBase III layout (512-byte
// blocks, values ended by 1A 1A); the subclasses are the other four layouts.
class TDBFMemoFile {
public:
    explicit TDBFMemoFile(TDBFDBase* parent);
    virtual ~TDBFMemoFile();
    TDBFMemoFile(const TDBFMemoFile&) = delete;
    TDBFMemoFile& operator=(const TDBFMemoFile&) = delete;

    // New: create the file (overwriting one that exists) with its initial header. Otherwise open
    // the existing file; the caller then calls Open to read the header.
    void Create(const QString& fileName, bool isNew, bool exclusive);
    // Reads the header: block size and next free block.
    virtual void Open();
    // Empties the file back to its initial header.
    virtual void ZapMemo();
    // Appends to blob the value that starts at block startIndex. len is the length the record
    // keeps (HiPerSix only; the other layouts know it from the file).
    virtual void Read(QByteArray& blob, std::uint32_t startIndex, std::int64_t len);
    // Appends one value after the end of the file; returns its first block.
    virtual std::uint32_t Write(const QByteArray& value);
    // Whether an empty value is stored in a block of its own; otherwise the record keeps no
    // reference for it (the dBase IV layout, where other programs show a neighbour's memo
    // for a block without data).
    virtual bool EmptyValueHasBlock() const { return true; }
    void Close();
    // Collects writes in memory until Flush (see TDBFFile).
    void SetBuffered(bool buffered);
    void Flush();
    // Writes what is buffered and waits until it is on the disk.
    void Sync();
    // Takes in what another writer appended (the caller holds the table's lock): values go after
    // the end of the file, wherever its header points.
    void Refresh();
    TDBFFile* File() const { return FFileStream.get(); }

    // The file as a commit left it: its size and header.
    struct TState {
        std::int64_t Size = 0;
        QByteArray Header;
        std::uint32_t NextBlock = 0;
    };
    TState State() const;
    // Puts the file back to a state (what is buffered is dropped).
    void Restore(const TState& state);

    const QString& FileName() const { return FFileName; }
    int BlockSize() const { return FBlockSize; }
    std::uint32_t NextBlock() const { return FNextBlock; }
    std::int64_t FileSize() const;
    TDBFDBase* DBF() const { return FDBF; }

protected:
    virtual void CreateMemoFile();
    // Header bytes rewritten after the values appended.
    virtual int HeaderLength() const { return 4; }
    virtual void StoreNextBlock();
    // The block after the header: where an emptied file starts again.
    virtual std::uint32_t FirstDataBlock() const { return 1; }
    // The longest block header of a format.
    static constexpr int kMaxBlockHeader = 8;
    // Writes the block header that goes before a value (none for dBase III) into out, which holds
    // kMaxBlockHeader bytes; returns its length.
    virtual int BlockHeader(std::int64_t valueLength, char* out) const;
    // Bytes that end a value (1A 1A for dBase III); a value holding them could not be read back.
    virtual QByteArrayView EndMark() const;
    // Bytes written after a value in its last block but not counted in its length (none but for
    // dBase IV).
    virtual QByteArrayView PaddingMark() const { return {}; }
    // The block where the next value starts: the end of the file, whatever the header says
    // (a header behind the file, or a damaged 0, would put it over values already stored).
    std::uint32_t AppendBlock() const;
    void WriteHeaderBytes();
    // After an append: the header's next block reaches the file now, or with the next flush.
    void NextBlockChanged();
    void ReadExact(std::int64_t offset, char* data, std::int64_t count) const;
    // Appends count bytes read at offset; a count beyond the file's size fails before any memory is taken.
    void AppendFromFile(QByteArray& blob, std::int64_t offset, std::int64_t count) const;
    void WriteInitialHeader(std::int64_t fileLength);
    void ReadHeader(int length);
    [[noreturn]] void ReadError(std::int64_t got, std::int64_t wanted) const;

    TDBFDBase* FDBF;
    QByteArray FHeader;
    QByteArray FBuffer;
    std::uint16_t FBlockSize = 512;
    std::uint32_t FNextBlock = 1;
    QString FFileName;
    std::unique_ptr<TDBFFile> FFileStream;
};

// Clipper: 512-byte blocks; each value starts with FF FF 80 00 and its length + 8.
class TDBFClipperMemo : public TDBFMemoFile {
public:
    using TDBFMemoFile::TDBFMemoFile;
    void Read(QByteArray& blob, std::uint32_t startIndex, std::int64_t len) override;

protected:
    int BlockHeader(std::int64_t valueLength, char* out) const override;
    QByteArrayView EndMark() const override { return {}; }
};

// dBase IV, V and VII: a 22-byte header with the block size (512 for new files); each value
// starts with FF FF 08 00 and its length + 8.
class TDBFIVMemo : public TDBFMemoFile {
public:
    using TDBFMemoFile::TDBFMemoFile;
    void Open() override;
    void Read(QByteArray& blob, std::uint32_t startIndex, std::int64_t len) override;
    // An empty value takes no block, as NULL: LibreOffice shows a block holding only its header as
    // the memo of the record before it.
    bool EmptyValueHasBlock() const override { return false; }

protected:
    void CreateMemoFile() override;
    int HeaderLength() const override { return 22; }
    int BlockHeader(std::int64_t valueLength, char* out) const override;
    QByteArrayView EndMark() const override { return {}; }
    // 0x1F after the value: readers that take the block's length word (which counts its 8-byte
    // header) for the value's length stop there instead of showing 8 more bytes.
    QByteArrayView PaddingMark() const override { return QByteArrayView("\x1F", 1); }
};

// FoxPro 2, Visual FoxPro and Codebase: a 512-byte header with big-endian next block and block
// size (64 for new files); each value starts with its big-endian type and length.
class TDBFFoxProMemo : public TDBFMemoFile {
public:
    using TDBFMemoFile::TDBFMemoFile;
    void Open() override;
    void Read(QByteArray& blob, std::uint32_t startIndex, std::int64_t len) override;

protected:
    void CreateMemoFile() override;
    int HeaderLength() const override { return 512; }
    std::uint32_t FirstDataBlock() const override;
    void StoreNextBlock() override;
    int BlockHeader(std::int64_t valueLength, char* out) const override;
    QByteArrayView EndMark() const override { return {}; }
};

// HiPerSix: a 16-byte header ("SIxMemo"); values have neither block header nor end mark, the
// record keeps their length.
class TDBFHiPerSixMemo : public TDBFMemoFile {
public:
    using TDBFMemoFile::TDBFMemoFile;
    void Open() override;
    void Read(QByteArray& blob, std::uint32_t startIndex, std::int64_t len) override;
    std::uint32_t Write(const QByteArray& value) override;

protected:
    void CreateMemoFile() override;
    int HeaderLength() const override { return 16; }
    std::uint32_t FirstDataBlock() const override;
};
