#pragma once

#include "ProgramRun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// A fault test's world: an application folder of its own holding the named programs, a home with
// the settings, data and runtime folders, and an output folder, all the child's user's own.
class ProgramFixture : public ::testing::Test {
protected:
    explicit ProgramFixture(QStringList programs = {QStringLiteral("quorell-cli")})
        : programs_(std::move(programs)) {}

    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // Reachable by the child's user; everything below is made for it.
        ASSERT_TRUE(fault::GiveTo(root_.path(), 0755));
        app_ = std::make_unique<fault::TAppFolder>(Root("app"), programs_);
        ASSERT_TRUE(app_->Ok());
        ASSERT_TRUE(fault::MakeFolderFor(Home(), 0755));
        ASSERT_TRUE(fault::MakeFolderFor(Config(), 0755));
        ASSERT_TRUE(fault::MakeFolderFor(Data(), 0755));
        ASSERT_TRUE(fault::MakeFolderFor(Home("run"), 0700));
        ASSERT_TRUE(fault::MakeFolderFor(Out(), 0755));
        ASSERT_TRUE(QDir().mkpath(Root("logs")));
    }

    QString Root(const QString& name) const { return root_.filePath(name); }
    QString Home(const QString& name = {}) const {
        return name.isEmpty() ? Root("home") : Root("home/" + name);
    }
    // The program's own folders inside the settings and the data folders.
    QString Config() const { return Home("config/Quorell"); }
    QString Data() const { return Home("data/Quorell"); }
    QString Out(const QString& name = {}) const {
        return name.isEmpty() ? Root("out") : Root("out/" + name);
    }
    QString Program(const QString& name) const { return app_->Path(name); }

    QProcessEnvironment Environment() const { return fault::IsolatedEnvironment(Home()); }

    // Runs the headless converter to its end.
    fault::TRunResult Cli(const QStringList& args, int timeoutMs = 120000) const {
        return fault::Run(QStringList{Program("quorell-cli")} + args, Environment(), Root("logs"),
                          timeoutMs);
    }

    QStringList programs_;
    QTemporaryDir root_;
    std::unique_ptr<fault::TAppFolder> app_;
};
