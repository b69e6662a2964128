// Writes a player's save for the end-to-end checks from the records its command
// line lists, with the test kit's save writer: the header (the description given,
// the count of the records listed), a thumbnail of 4 x 3 and the records in their
// order.
//   morvane_save_writer <file> <description> <record>...
// A record: "s:<name>=<text>" a string global, "n:<name>=<number>" a number,
// "f:<name>=<0 or 1>" a flag, "i:<item>" an inventory item. A check cuts a record
// by leaving it out, or flips a bit of a name by writing the name so.
#include "kit/save_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: morvane_save_writer <file> <description> <record>...\n");
        return 2;
    }
    kit::SaveWriter records;
    for (int i = 3; i < argc; ++i) {
        const std::string record = argv[i];
        const size_t equals = record.find('=');
        const std::string name = record.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const std::string value = equals == std::string::npos ? std::string() : record.substr(equals + 1);
        if (record.size() < 3 || record[1] != ':' || (record[0] != 'i' && equals == std::string::npos)) {
            fprintf(stderr, "morvane_save_writer: not a record: %s\n", record.c_str());
            return 2;
        }
        switch (record[0]) {
        case 's':
            records.String(name, value);
            break;
        case 'n':
            records.Number(name, strtof(value.c_str(), nullptr));
            break;
        case 'f':
            records.Flag(name, uint8_t(atoi(value.c_str())));
            break;
        case 'i':
            records.Item(name);
            break;
        default:
            fprintf(stderr, "morvane_save_writer: not a record: %s\n", record.c_str());
            return 2;
        }
    }
    kit::SaveWriter file;
    file.Header(uint32_t(argc - 3), argv[2]).Thumbnail(4, 3);
    const std::vector<uint8_t>& head = file.Data();
    const std::vector<uint8_t>& body = records.Data();
    FILE* out = fopen(argv[1], "wb");
    if (!out) {
        fprintf(stderr, "morvane_save_writer: cannot write %s\n", argv[1]);
        return 1;
    }
    const bool written = fwrite(head.data(), 1, head.size(), out) == head.size()
        && fwrite(body.data(), 1, body.size(), out) == body.size();
    return fclose(out) == 0 && written ? 0 : 1;
}
