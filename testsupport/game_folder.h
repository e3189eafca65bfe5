// A temporary game folder for Windows tests: created empty, made the current
// folder, removed with everything in it afterwards.
#ifndef QORVAN_TESTSUPPORT_GAME_FOLDER_H
#define QORVAN_TESTSUPPORT_GAME_FOLDER_H

#include <string>

class GameFolder {
public:
    explicit GameFolder(const std::string& name);
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const std::string& Path() const { return path_; }
    // relative: a path under the folder, '\\' or '/' separated; folders are created.
    void Write(const std::string& relative, const std::string& bytes) const;
    std::string Read(const std::string& relative) const;
    void MakeFolder(const std::string& relative) const;

private:
    std::string path_;
    std::string previous_;
};

#endif
