/*
 * Builds the About box, fills it with the application's name, version and links, and runs it
 * modally. The constructor prepares the icon resources and the font substitute before it creates
 * the form, so that the form's widgets can already use both. runAboutDialog then works on the
 * form's widgets directly and owns the dialog from creation to deletion.
 */
#include "gui/zelqaboutdialog.h"

#include "platform/qvglobal.h"
#include "ui_zelqaboutdialog.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPixmap>
#include <QUrl>

// The icons live in the static gui library; without this nothing pulls them into the program.
static void initResources()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, so this wrapper stays at global scope
    // and the constructor calls it.
    Q_INIT_RESOURCE(resources);
}

namespace TVX {


// The host macros are string literals joined to the scheme at compile time. The extern
// declarations in the header give these const arrays external linkage.
const char kMakerWebAddress[] = "https://" QV_MAKER_HOST;
const char kFrameworkAuthorWebAddress[] = "https://" QV_FRAMEWORK_AUTHOR_HOST;

// The form names the Windows dialog family; here it stands for the platform's default sans font.
static void substituteDialogFont()
{
    const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // The substitution table is shared by the whole application, so the contains test keeps each
    // further opening of the box from adding the same family again.
    if (!family.isEmpty() && !QFont::substitutes(QStringLiteral("MS Shell Dlg 2")).contains(family))
        QFont::insertSubstitution(QStringLiteral("MS Shell Dlg 2"), family);
}

zelQAboutDialog::zelQAboutDialog(QWidget *parent) : QDialog(parent), ui(new Ui::zelQAboutDialog)
{
    initResources();
    substituteDialogFont();
    ui->setupUi(this);
}

zelQAboutDialog::~zelQAboutDialog()
{
    // Frees only the form object; the widgets made by setupUi are children of the dialog and go
    // with it.
    delete ui;
}

static QString link(const char *address)
{
    // The full address becomes the link target, while the visible text is the host alone, without
    // the scheme.
    const QUrl url(QString::fromLatin1(address));
    return QStringLiteral("<a href=\"%1\"><span style=\"color:#55aaff;\">%2</span></a>")
        .arg(url.toString(), url.host());
}

void runAboutDialog(const QString &releaseDate)
{
    auto *dialog = new zelQAboutDialog(nullptr);
    Ui::zelQAboutDialog *ui = dialog->form();
    QObject::connect(ui->buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(ui->buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    dialog->setWindowIcon(QApplication::windowIcon());
    ui->imageLabel->setPixmap(QPixmap(QStringLiteral(":/Icons/brel_logo.png")));
    ui->applicationTitle->setText(QApplication::applicationName() + QStringLiteral(" (64 bit)"));
    ui->version->setText(QApplication::applicationVersion());
    ui->releaseDate->setText(releaseDate);
    ui->website->setText(link(kMakerWebAddress) +
                         QStringLiteral("<span style=\"color:#55aaff;\"> | </span>") +
                         link(kFrameworkAuthorWebAddress));
    dialog->setStyleSheet(QStringLiteral("QDialog { background: rgb(70, 70, 70); border:1px solid "
                                         "rgb(21, 142, 21); } QLabel { color: rgb(240, 240, 240); }"));
    dialog->resize(485, 420);
    // Blocks in a nested event loop until accept or reject ends it. With no parent to own the
    // dialog, the delete that follows is what frees it, and the ui pointer is invalid from then
    // on.
    dialog->exec();
    delete dialog;
}

} // namespace TVX
